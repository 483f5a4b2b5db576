// The settings of the generated REST client: base URLs, overrides of host
// and scheme, default headers (the token header travels here), user agent,
// debug switch and the HTTP client that performs the requests. A call's
// context may carry further values under the keys below (authentication,
// choice of base URL); nothing in the tool stores any.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/http/transport.h"

namespace vantrel::openapi {

// The key of a value that a call's context may carry. Keys are compared by
// address: a value stored under another object with the same name does not
// match.
class ContextKey {
 public:
  constexpr explicit ContextKey(std::string_view name) : name_(name) {}
  ContextKey(const ContextKey&) = delete;
  ContextKey& operator=(const ContextKey&) = delete;
  std::string String() const { return "auth " + std::string(name_); }

 private:
  std::string_view name_;
};

// The keys below: nothing in the tool sets them.
// Kept for completeness; unused by the command.
// An OAuth 2.0 token source (value type TokenSource): its token sets Authorization.
inline constexpr ContextKey ContextOAuth2{"token"};
// HTTP basic authentication (value type BasicAuth).
inline constexpr ContextKey ContextBasicAuth{"basic"};
// A bearer token (value type std::string).
inline constexpr ContextKey ContextAccessToken{"accesstoken"};
// API keys by scheme name (value type std::map<std::string, APIKey>); the
// entry "CorvaneToken" gives the header "X-Corvane-Token".
inline constexpr ContextKey ContextApiKeys{"apiKeys"};
// Index into the base URLs (value type int).
inline constexpr ContextKey ContextServerIndex{"serverIndex"};
// Index per operation key (value type std::map<std::string, int>).
inline constexpr ContextKey ContextOperationServerIndices{"serverOperationIndices"};
// Values of base-URL placeholders (value type std::map<std::string, std::string>).
inline constexpr ContextKey ContextServerVariables{"serverVariables"};
// Placeholder values per operation key (value type
// std::map<std::string, std::map<std::string, std::string>>).
inline constexpr ContextKey ContextOperationServerVariables{"serverOperationVariables"};

struct APIKey {
  std::string Key{};
  std::string Prefix{};
};

struct BasicAuth {
  std::string UserName{};
  std::string Password{};
};

struct OAuth2Token {
  std::string TokenType{};  // "Bearer" when empty
  std::string AccessToken{};
};
using TokenSource = std::function<Result<OAuth2Token>()>;

struct ServerVariable {
  std::string Description{};
  std::string DefaultValue{};
  std::vector<std::string> EnumValues{};  // empty: any value
};

struct ServerConfiguration {
  std::string URL{};  // may hold placeholders "{name}"
  std::string Description{};
  std::map<std::string, ServerVariable> Variables{};
};

class ServerConfigurations : public std::vector<ServerConfiguration> {
 public:
  using std::vector<ServerConfiguration>::vector;
  // The URL of entry `index` with its placeholders filled from `variables`,
  // else from the variables' defaults.
  Result<std::string> URL(int index, const std::map<std::string, std::string>& variables) const;
};

// Performs the requests of a client: the platform transport with the options
// of this client. Replaceable, so that a caller can observe or stand in for
// the transport.
class HTTPClient {
 public:
  explicit HTTPClient(http::Options options = {}) : options_(std::move(options)) {}
  virtual ~HTTPClient() = default;
  virtual Result<http::Response> Do(const Context& ctx, const http::Request& request) const;
  const http::Options& Options() const { return options_; }

 private:
  http::Options options_;
};

struct Configuration {
  std::string Host;                                  // when not empty, replaces the host of every request URL
  std::string Scheme;                                // when not empty, replaces the scheme of every request URL
  std::map<std::string, std::string> DefaultHeader;  // added to every request after all other headers
  std::string UserAgent;
  bool Debug = false;  // dumps every request and reply to standard error (secrets masked)
  ServerConfigurations Servers;
  std::map<std::string, ServerConfigurations> OperationServers;  // by operation key
  std::shared_ptr<const openapi::HTTPClient> HTTPClient;

  // Sets one default header, replacing an earlier value of the same name.
  void AddDefaultHeader(std::string name, std::string value) { DefaultHeader[std::move(name)] = std::move(value); }
  Result<std::string> ServerURL(int index, const std::map<std::string, std::string>& variables) const {
    return Servers.URL(index, variables);
  }
  // The base URL of the operation `endpoint` ("Service.Operation"), chosen by
  // the values the context carries.
  Result<std::string> ServerURLWithContext(const Context& ctx, std::string_view endpoint) const;
};

// An empty configuration with the user agent "vantrel" and no servers.
std::shared_ptr<Configuration> NewConfiguration();

// The type name of a context value, for the texts of type errors.
std::string TypeNameOf(const std::any& v);

}  // namespace vantrel::openapi
