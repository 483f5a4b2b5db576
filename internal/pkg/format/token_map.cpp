/*
 * Finds the token for a URL by trying the patterns in list order, skipping entries without one.
 */
#include "internal/pkg/format/token_map.h"

namespace vantrel::format {

std::optional<std::string> TokenMap::Get(std::string_view server_url) const {
  for (const ServerToken& t : Tokens) {
    if (t.ServerURLRegex && RE2::PartialMatch(server_url, *t.ServerURLRegex)) return t.Token;
  }
  return std::nullopt;
}

}  // namespace vantrel::format
