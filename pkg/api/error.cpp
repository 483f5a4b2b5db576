#include "pkg/api/error.h"

#include <filesystem>

#include <fmt/format.h>

namespace vantrel::api {

namespace {

// Three levels above this file: <root>/pkg/api/error.cpp.
const std::string& SourceRoot() {
  static const std::string root =
      std::filesystem::path(std::source_location::current().file_name()).parent_path().parent_path().parent_path().string();
  return root;
}

std::string JoinQuoted(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += "', '";
    out += items[i];
  }
  return out;
}

}  // namespace

const ErrorDetails* DetailsOf(const Error& err) { return As<ErrorDetails>(err); }

std::string RelativeSourcePath(std::string_view file) {
  const std::string& root = SourceRoot();
  if (!root.empty() && file.size() > root.size() && file.starts_with(root) &&
      (file[root.size()] == '/' || file[root.size()] == '\\')) {
    return std::string(file.substr(root.size()));
  }
  return std::string(file);
}

Error NewError(std::string_view title, int64_t status, std::string detail, std::source_location caller) {
  ErrorDetails d;
  d.Title = std::string(title);
  d.Status = status;
  d.Instance = fmt::format("{}#{}", RelativeSourcePath(caller.file_name()), caller.line());
  d.Detail = detail;
  return Error::WithPayload(std::move(d), std::move(detail));
}

Error NewValueDoesNotFollowTheRuleErrorText(std::string_view field, std::optional<std::string> value,
                                            std::string_view rule, std::source_location caller) {
  std::string prefix = value ? fmt::format("'{}' ", *value) : std::string();
  return NewError(kTitleInvalidRequestBody, 400,
                  fmt::format("{}does not follow the rule for '{}' ({})", prefix, field, rule), caller);
}

Error NewValuesDoNotFollowTheRuleError(const std::vector<std::string>& fields,
                                       const std::vector<std::string>& values, std::string_view rule,
                                       std::source_location caller) {
  std::string values_part = values.empty() ? std::string() : "'" + JoinQuoted(values) + "' ";
  std::string names_part = fields.empty() ? std::string() : "for '" + JoinQuoted(fields) + "' ";
  return NewError(kTitleInvalidRequestBody, 400,
                  fmt::format("{}do not follow the rule {}({})", values_part, names_part, rule), caller);
}

}  // namespace vantrel::api
