/*
 * Builds one readable text from a list of errors and joins them under it.
 */
#include "pkg/daemon/multi_error.h"

#include <fmt/format.h>

namespace vantrel::daemon {

std::string MultiErrorText(const std::vector<Error>& errs) {
  if (errs.size() == 1) return errs.front().Message();
  std::string text = fmt::format("{} errors occurred:\n", errs.size());
  for (const Error& e : errs) text += fmt::format("  * {}\n", e.Message());
  // Drops the line break after the last entry.
  text.pop_back();
  return text;
}

Error AsMultiError(std::vector<Error> errs) {
  if (errs.empty()) return {};
  // Built first, because the list is moved away in the next step.
  std::string text = MultiErrorText(errs);
  return Error::Join(std::move(errs), std::move(text));
}

}  // namespace vantrel::daemon
