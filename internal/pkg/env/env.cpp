/*
 * Resolves directory and clock settings through a lookup function, which lets the same code run on
 * the real environment or on a table. The process-wide copy is built once during static
 * initialisation, while the trace switch is read from the environment at each call.
 */
#include "internal/pkg/env/env.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantrel::env {

namespace {

std::string Getenv(const char* name) {
  // getenv returns null for an unset variable; mapping that to empty text makes unset and empty
  // variables take the same default.
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Joined(const char* dir, const char* name) {
  // Normalising removes doubled separators: "/var/lib/" and "corvane" give "/var/lib/corvane".
  return (std::filesystem::path(dir) / name).lexically_normal().make_preferred().string();
}

std::string Lower(std::string s) {
  // The unsigned char parameter matters, because tolower is undefined for negative char values
  // other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The directory named by the variable (or the default); an error when it
// cannot be looked up or is no directory.
std::string Directory(const std::function<std::string(const char*)>& lookup, const char* name,
                      const std::string& fallback, Error& err) {
  std::string path = lookup(name);
  if (path.empty()) path = fallback;
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec) {
    err = Errorf("invalid '{}={}': {}", name, path, ec.message());
  } else if (!std::filesystem::is_directory(st)) {
    err = Errorf("invalid '{}={}': {}", name, path, "not a directory");
  }
  return path;
}

// Runs before main and looks at the file system. Static initialisers in other source files must
// not rely on it, since their order relative to this one is not fixed.
const Settings kResolved = Resolve(Getenv);

}  // namespace

bool GetTraceDb() {
  std::string v = Lower(Getenv("AGENT_TRACE_DB"));
  return v == "1" || v == "yes" || v == "true";
}

Settings Resolve(const std::function<std::string(const char* name)>& lookup) {
  Settings s;
  // The checks share s.Err and all of them run, so a bad run directory followed by a bad clock id
  // reports just the clock id.
  s.RunDir = Directory(lookup, "AGENT_RUN_DIR", Joined("/var/run", "corvane"), s.Err);
  s.LibDir = Directory(lookup, "AGENT_LIB_DIR", Joined("/var/lib/", "corvane"), s.Err);
  s.ConfDir = Directory(lookup, "AGENT_CONF_DIR", Joined("/etc", "corvane"), s.Err);
  std::string clock = lookup("AGENT_CLOCK_ID");
  s.ClockId = Upper(clock.empty() ? std::string("CLOCK_MONOTONIC") : clock);
  if (s.ClockId != "CLOCK_MONOTONIC" && s.ClockId != "CLOCK_MONOTONIC_RAW") {
    s.Err = Errorf("invalid '{}': {}", "AGENT_CLOCK_ID", Error::New("unknown"));
  }
  return s;
}

const Settings& Resolved() { return kResolved; }

}  // namespace vantrel::env
