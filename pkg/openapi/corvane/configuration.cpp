/*
 * Works out the base URL of an operation and hands finished requests to the platform transport.
 * ServerURLWithContext first picks the server list, then reads an index and placeholder values
 * from the call's context, and URL turns these into text. Values stored for one operation win over
 * the general ones. A context value of the wrong type or an index out of range comes back as a
 * failed Result.
 */
#include "pkg/openapi/corvane/configuration.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>

namespace vantrel::openapi {

Result<http::Response> HTTPClient::Do(const Context& ctx, const http::Request& request) const {
  return http::Do(ctx, request, options_);
}

std::shared_ptr<Configuration> NewConfiguration() {
  auto cfg = std::make_shared<Configuration>();
  cfg->UserAgent = "vantrel";
  return cfg;
}

// Common types get fixed short names, and others their demangled C++ name. An empty any reports
// the type void.
std::string TypeNameOf(const std::any& v) {
  const std::type_info& t = v.type();
  if (t == typeid(std::string)) return "string";
  if (t == typeid(int)) return "int";
  if (t == typeid(const char*)) return "*char";
  int status = 0;
  // Given no buffer, __cxa_demangle allocates the name with malloc, so it is copied into out
  // before the free. On failure name is null, the raw name is used and free does nothing.
  char* name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : t.name();
  std::free(name);
  return out;
}

namespace {

std::string ListText(const std::vector<std::string>& values) {
  return "[" + fmt::format("{}", fmt::join(values, " ")) + "]";
}

// Has three outcomes: a null pointer when the context lacks the key, a pointer to the stored
// value, or an error when the type differs. The match is exact, so a long stored where an int is
// expected fails.
template <class T>
Result<const T*> ValueOf(const Context& ctx, const ContextKey& key, std::string_view wrong_type_format) {
  const std::any* v = ctx.Value(&key);
  if (!v) return nullptr;
  if (const T* typed = std::any_cast<T>(v)) return typed;
  return Fail(Error::New(fmt::format(fmt::runtime(wrong_type_format), TypeNameOf(*v))));
}

// Tries the operation's own index, then the general one, then 0. A per-operation map of the wrong
// type is an error even if the general index is valid.
Result<int> ServerIndex(const Context& ctx, std::string_view endpoint) {
  auto per_operation = ValueOf<std::map<std::string, int>>(ctx, ContextOperationServerIndices,
                                                           "Invalid type {} should be map[string]int");
  if (!per_operation) return Fail(per_operation.error());
  if (*per_operation) {
    auto it = (*per_operation)->find(std::string(endpoint));
    if (it != (*per_operation)->end()) return it->second;
  }
  auto index = ValueOf<int>(ctx, ContextServerIndex, "Invalid type {} should be int");
  if (!index) return Fail(index.error());
  return *index ? **index : 0;
}

// An operation's entry is taken whole and not merged with the general variables, so a name missing
// from it falls back to the server's default.
Result<std::map<std::string, std::string>> ServerVariables(const Context& ctx, std::string_view endpoint) {
  using Vars = std::map<std::string, std::string>;
  auto per_operation =
      ValueOf<std::map<std::string, Vars>>(ctx, ContextOperationServerVariables,
                                           "ctx value of ContextOperationServerVariables has invalid type {} should be "
                                           "map[string]map[string]string");
  if (!per_operation) return Fail(per_operation.error());
  if (*per_operation) {
    auto it = (*per_operation)->find(std::string(endpoint));
    if (it != (*per_operation)->end()) return it->second;
  }
  auto vars = ValueOf<Vars>(ctx, ContextServerVariables,
                            "ctx value of ContextServerVariables has invalid type {} should be map[string]string");
  if (!vars) return Fail(vars.error());
  return *vars ? **vars : Vars{};
}

}  // namespace

Result<std::string> ServerConfigurations::URL(int index, const std::map<std::string, std::string>& variables) const {
  // The size is made signed before subtracting, so an empty list reports "index 0 out of range -1"
  // instead of a huge number.
  if (index < 0 || static_cast<size_t>(index) >= size()) {
    return Fail(Errorf("index {} out of range {}", index, static_cast<int64_t>(size()) - 1));
  }
  const ServerConfiguration& server = (*this)[static_cast<size_t>(index)];
  std::string url = server.URL;
  for (const auto& [name, variable] : server.Variables) {
    std::string value = variable.DefaultValue;
    if (auto given = variables.find(name); given != variables.end()) {
      const auto& allowed = variable.EnumValues;
      // An empty list of allowed values accepts anything. Just given values are checked, not the
      // default.
      bool ok = allowed.empty();
      for (const auto& a : allowed) ok = ok || a == given->second;
      if (!ok) {
        return Fail(Errorf("the variable {} in the server URL has invalid value {}. Must be {}", name, given->second,
                           ListText(allowed)));
      }
      value = given->second;
    }
    std::string placeholder = "{" + name + "}";
    // The search resumes behind the inserted text, so a value that contains its own placeholder,
    // such as "{v}" for v, does not loop forever.
    for (size_t at = url.find(placeholder); at != std::string::npos; at = url.find(placeholder, at + value.size())) {
      url.replace(at, placeholder.size(), value);
    }
  }
  return url;
}

Result<std::string> Configuration::ServerURLWithContext(const Context& ctx, std::string_view endpoint) const {
  const ServerConfigurations* servers = &Servers;
  // An operation's own list replaces the general one entirely, and the index then counts within
  // that list.
  if (auto it = OperationServers.find(std::string(endpoint)); it != OperationServers.end()) servers = &it->second;
  auto index = ServerIndex(ctx, endpoint);
  if (!index) return Fail(index.error());
  auto vars = ServerVariables(ctx, endpoint);
  if (!vars) return Fail(vars.error());
  return servers->URL(*index, *vars);
}

}  // namespace vantrel::openapi
