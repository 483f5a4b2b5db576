/*
 * Sets up the upload command's environment and picks the final table, or one row of it, out of the
 * captured output by plain text search.
 */
#include "tests/support/upload_output.h"

namespace vantrel::test {

ProcessOptions CleanUploadEnv() {
  ProcessOptions o;
  o.unset_env = {"AGENT_LOG", "AGENT_CORVANE_API_TOKEN", "AGENT_CORVANE_SERVER_URL", "VANTREL_TIMEOUT", "NO_COLOR",
                 "AGENT_TRACE_DB"};
  o.set_env = {{"NO_COLOR", "1"}, {"TZ", "UTC"}};
  return o;
}

std::string LastTable(const std::string& out) {
  const size_t at = out.rfind("SERVER_HOST");
  return at == std::string::npos ? std::string() : out.substr(at);
}

std::string RowOf(const std::string& out, const std::string& needle) {
  const std::string table = LastTable(out);
  const size_t at = table.find(needle);
  if (at == std::string::npos) return "";
  size_t start = table.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  // For a last line without a newline, find gives npos and substr stops at the end of the text.
  return table.substr(start, table.find('\n', at) - start);
}

std::string ShortUuid(const Uuid& u) { return u.String().substr(0, 8); }

}  // namespace vantrel::test
