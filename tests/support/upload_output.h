// The upload command in end-to-end tests: the environment it runs in (no
// settings of the user's shell, UTC, no colour) and its output read back
// (the last result table it printed and the row of one measurement in it).
#pragma once

#include <string>

#include "platform/uuid.h"
#include "tests/support/process.h"

namespace vantrel::test {

// Without the tool's own variables (token, server, log level, timeout) and
// with TZ=UTC and NO_COLOR=1.
ProcessOptions CleanUploadEnv();

// From the last table's header line to the end of the output (the data-only
// note included); "" when no table was printed.
std::string LastTable(const std::string& out);

// The line of the last table that holds `needle`, or "".
std::string RowOf(const std::string& out, const std::string& needle);

// The first eight characters of the UUID, as the table shows it by default.
std::string ShortUuid(const Uuid& u);

}  // namespace vantrel::test
