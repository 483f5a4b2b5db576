/*
 * Supplies a fixed API token as header name and value; Token uses neither its context nor the
 * client.
 */
#include "pkg/corvane/credential/credential.h"

namespace vantrel::credential {

std::string APIToken::Header() const { return kApiTokenHeader; }

std::string APIToken::Token(const Context&, openapi::APIClient&) const { return token_; }

std::shared_ptr<const APIToken> NewAPIToken(std::string token) {
  return std::make_shared<const APIToken>(std::move(token));
}

}  // namespace vantrel::credential
