/*
 * Writes log lines to standard output through one logger per level, each with its prefix texts
 * built beforehand. Print checks the level, then fetches the logger table, which the first enabled
 * line creates. The colour choice and the program name are fixed at that moment, so later changes
 * to the environment have no effect, while a new CurrentLevel counts from the next line on.
 */
#include "pkg/log/log.h"

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/terminal.h"

#include <errno.h>  // program_invocation_name
#include <unistd.h>

namespace vantrel::log {

std::atomic<LogLevel> CurrentLevel{LogLevel::Info};

namespace {

// Loggers are stored by position in this list. Quiet is left out, so For returns null for it.
constexpr std::array kLevels = {LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warn,
                                LogLevel::Error};

std::string_view ColourCode(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "36";
    case LogLevel::Debug: return "34";
    case LogLevel::Info: return "32";
    case LogLevel::Warn: return "33";
    case LogLevel::Error: return "31";
    default: return "";
  }
}

// Code 32 with the text INFO gives ESC[32mINFO and then the reset ESC[0m, so the colour ends with
// the text.
std::string Wrap(std::string_view code, std::string_view text) {
  std::string out = "\x1b[";
  out += code;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string_view ProgramArg0() {
#if defined(__GLIBC__)
  return program_invocation_name ? program_invocation_name : "";
#else
  return "";
#endif
}

// The loggers of the five levels, made once before the first line.
struct Table {
  std::array<std::unique_ptr<LogInterface>, kLevels.size()> loggers;

  Table() {
    bool colour = !ColourDisabled(std::getenv("NO_COLOR"), std::getenv("TERM"), IsTerminal(STDOUT_FILENO));
    auto out = std::make_shared<FdWriter>(STDOUT_FILENO);
    std::string name = NameText(ProgramArg0(), colour);
    for (size_t i = 0; i < kLevels.size(); ++i) loggers[i] = NewLogger(out, LevelText(kLevels[i], colour), name);
  }

  LogInterface* For(LogLevel level) {
    for (size_t i = 0; i < kLevels.size(); ++i) {
      if (kLevels[i] == level) return loggers[i].get();
    }
    return nullptr;
  }
};

// Never destroyed, so that a line written while the process exits still
// finds its logger.
Table& Loggers() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

void Print(LogLevel level, std::string_view message) {
  // Quiet passes this test at every level, being the largest value; the null logger below is what
  // keeps it silent.
  if (!Enabled(level)) return;
  if (LogInterface* l = Loggers().For(level)) l->Print(message);
}

bool ColourDisabled(const char* no_color, const char* term, bool output_is_terminal) {
  if (no_color != nullptr && *no_color != '\0') return true;
  if (term != nullptr && std::string_view(term) == "dumb") return true;
  return !output_is_terminal;
}

std::string LevelText(LogLevel level, bool colour) {
  std::string_view word = UpperString(level);
  return colour ? Wrap(ColourCode(level), word) : std::string(word);
}

std::string NameText(std::string_view program_arg0, bool colour) {
  std::string name = " [" + BaseName(program_arg0) + "]";
  return colour ? Wrap("90", name) : name;
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  auto is_sep = [](char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
  };
  while (path.size() > 1 && is_sep(path.back())) path.remove_suffix(1);
  size_t i = path.size();
  while (i > 0 && !is_sep(path[i - 1])) --i;
  std::string_view base = path.substr(i);
  // The base is empty only when the path is nothing but separators: "//" is cut down to "/", which
  // is then returned. A path like "/usr/bin/tool/" gives "tool".
  return base.empty() ? std::string(path) : std::string(base);
}

}  // namespace vantrel::log
