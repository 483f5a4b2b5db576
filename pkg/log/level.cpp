/*
 * Maps each log level to its fixed word in lower and upper case through one switch, so both
 * spellings stay together.
 */
#include "pkg/log/level.h"

#include "platform/fatal.h"

namespace vantrel::log {

namespace {

struct Words {
  std::string_view lower;
  std::string_view upper;
};

Words WordsOf(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return {"trace", "TRACE"};
    case LogLevel::Debug: return {"debug", "DEBUG"};
    case LogLevel::Info: return {"info", "INFO"};
    case LogLevel::Warn: return {"warn", "WARN"};
    case LogLevel::Error: return {"error", "ERROR"};
    case LogLevel::Quiet: return {"quiet", "QUIET"};
  }
  // Reached only by a number cast to LogLevel that matches no enumerator, such as 5.
  Fatal("unknown log level");
}

}  // namespace

std::string_view String(LogLevel level) { return WordsOf(level).lower; }
std::string_view UpperString(LogLevel level) { return WordsOf(level).upper; }

}  // namespace vantrel::log
