// The source of the token header that goes on every request of a client
// object. The token is a secret: nothing here formats, logs or prints it.
#pragma once

#include <memory>
#include <string>

#include "platform/context.h"

namespace vantrel::openapi {
class APIClient;
}

namespace vantrel::credential {

class Credential {
 public:
  virtual ~Credential() = default;
  // The header's name.
  virtual std::string Header() const = 0;
  // The header's value.
  virtual std::string Token(const Context& ctx, openapi::APIClient& api) const = 0;
};

// A fixed API token sent as "X-Corvane-Token".
class APIToken final : public Credential {
 public:
  explicit APIToken(std::string token) : token_(std::move(token)) {}
  std::string Header() const override;
  std::string Token(const Context& ctx, openapi::APIClient& api) const override;

 private:
  std::string token_;
};

inline constexpr const char* kApiTokenHeader = "X-Corvane-Token";

std::shared_ptr<const APIToken> NewAPIToken(std::string token);

}  // namespace vantrel::credential
