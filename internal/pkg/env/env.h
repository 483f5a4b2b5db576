// Environment settings of the edge agent that this tool honours: the SQLite
// statement trace, and the directory and clock settings, which are resolved
// at start only (nothing in this tool reads them).
#pragma once

#include <functional>
#include <string>

#include "platform/error.h"

namespace vantrel::env {

// True when AGENT_TRACE_DB, lower-cased, is "1", "yes" or "true"; read at
// each call.
bool GetTraceDb();

struct Settings {
  std::string RunDir;   // AGENT_RUN_DIR, default /var/run/corvane
  std::string LibDir;   // AGENT_LIB_DIR, default /var/lib/corvane
  std::string ConfDir;  // AGENT_CONF_DIR, default /etc/corvane
  std::string ClockId;  // AGENT_CLOCK_ID, default CLOCK_MONOTONIC, upper-cased
  Error Err;            // the last resolution error of the four
};

// Resolves the four settings with `lookup` (an unset or empty variable
// gives the empty text): each directory must exist, the clock id must be
// CLOCK_MONOTONIC or CLOCK_MONOTONIC_RAW in any letter case.
Settings Resolve(const std::function<std::string(const char* name)>& lookup);

// The settings resolved from the environment at process start.
const Settings& Resolved();

}  // namespace vantrel::env
