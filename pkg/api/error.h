// Validation errors in the form of problem details (title, status, instance,
// detail), for the checks of the configuration records. They are ordinary
// Error values whose text is the Detail; the details travel as the payload:
//
//   if (const api::ErrorDetails* d = api::DetailsOf(err)) ... d->Status ...
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/log/text.h"
#include "platform/error.h"

namespace vantrel::api {

using ErrorTitle = std::string;

inline constexpr std::string_view kTitleInvalidRequestBody = "Invalid request body";

// Written as JSON with the keys "title", "status", "instance", "detail".
struct ErrorDetails {
  ErrorTitle Title;
  int64_t Status = 0;
  std::string Instance;  // "<file relative to the source root>#<line>" of the constructor's caller
  std::string Detail;
};

// The details of an error made by this package, or null.
const ErrorDetails* DetailsOf(const Error& err);

// "'<value>' does not follow the rule for '<field>' (<rule>)"; without a
// value the text begins with "does not follow". Title "Invalid request
// body", status 400.
Error NewValueDoesNotFollowTheRuleErrorText(std::string_view field, std::optional<std::string> value,
                                            std::string_view rule,
                                            std::source_location caller = std::source_location::current());

template <class V>
Error NewValueDoesNotFollowTheRuleError(std::string_view field, const V& value, std::string_view rule,
                                        std::source_location caller = std::source_location::current()) {
  return NewValueDoesNotFollowTheRuleErrorText(field, log::ToPiece(value).text, rule, caller);
}
template <class V>
Error NewValueDoesNotFollowTheRuleError(std::string_view field, const std::optional<V>& value, std::string_view rule,
                                        std::source_location caller = std::source_location::current()) {
  std::optional<std::string> text;
  if (value) text = log::ToPiece(*value).text;
  return NewValueDoesNotFollowTheRuleErrorText(field, std::move(text), rule, caller);
}
inline Error NewValueDoesNotFollowTheRuleError(std::string_view field, std::nullopt_t, std::string_view rule,
                                               std::source_location caller = std::source_location::current()) {
  return NewValueDoesNotFollowTheRuleErrorText(field, std::nullopt, rule, caller);
}

// "'<v1>', '<v2>' do not follow the rule for '<f1>', '<f2>' (<rule>)"; an
// empty list leaves out its part. Title "Invalid request body", status 400.
Error NewValuesDoNotFollowTheRuleError(const std::vector<std::string>& fields,
                                       const std::vector<std::string>& values, std::string_view rule,
                                       std::source_location caller = std::source_location::current());

// The error with the given details; Instance names the caller's source line.
Error NewError(std::string_view title, int64_t status, std::string detail, std::source_location caller);

// The source file as Instance shows it: relative to the source root, with its
// leading separator; a file outside the root whole.
std::string RelativeSourcePath(std::string_view file);

}  // namespace vantrel::api
