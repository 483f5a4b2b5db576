// The process-wide log: one level for the whole run and one line logger per
// level, all writing to standard output.
//
//   log::CurrentLevel = log::LogLevel::Debug;   // once, before any work
//   log::I("uploaded ", n, " chunks");
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "pkg/log/level.h"
#include "pkg/log/logger.h"
#include "pkg/log/text.h"

namespace vantrel::log {

// Info until the command sets it from its flag, before any work.
extern std::atomic<LogLevel> CurrentLevel;

// True when a message of `level` is written at the current level.
inline bool Enabled(LogLevel level) {
  return static_cast<int64_t>(CurrentLevel.load(std::memory_order_relaxed)) <= static_cast<int64_t>(level);
}

// Writes the message through the level's logger when the level is enabled.
// Quiet has no logger.
void Print(LogLevel level, std::string_view message);

template <class... V>
void T(const V&... values) {
  if (Enabled(LogLevel::Trace)) Print(LogLevel::Trace, Sprint(values...));
}
template <class... V>
void D(const V&... values) {
  if (Enabled(LogLevel::Debug)) Print(LogLevel::Debug, Sprint(values...));
}
template <class... V>
void I(const V&... values) {
  if (Enabled(LogLevel::Info)) Print(LogLevel::Info, Sprint(values...));
}
template <class... V>
void W(const V&... values) {
  if (Enabled(LogLevel::Warn)) Print(LogLevel::Warn, Sprint(values...));
}

// Colour is off when NO_COLOR is set to a non-empty value, when TERM is
// "dumb", or when the output is not a terminal. Null texts mean unset.
bool ColourDisabled(const char* no_color, const char* term, bool output_is_terminal);

// The texts of a line's prefix: the level word and " [<program>]", each
// wrapped in its colour code when colouring.
std::string LevelText(LogLevel level, bool colour);
std::string NameText(std::string_view program_arg0, bool colour);

// The last element of a path, as the program's name in log lines.
std::string BaseName(std::string_view path);

}  // namespace vantrel::log
