/*
 * Fetches a version string with one HTTP GET and prints it as a line on standard output. Exec sets
 * up the connection, sends the request and passes the body to ReadVersion; nothing is printed
 * unless all steps succeed.
 */
#include "internal/app/vantrel/exec/version.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "internal/app/vantrel/exec/local_address.h"
#include "platform/http/transport.h"

namespace vantrel::exec {
namespace {

// The "version" member of the reply; a reply without it reads as empty.
Result<std::string> ReadVersion(const std::string& body) {
  nlohmann::json doc;
  // The parser throws on malformed text; the catch turns that into an error result for the caller.
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error::New(e.what()));
  }
  // A body of null, {} or {"version": null} gives an empty string, so Exec prints just a newline.
  // A body of [] or {"version": 3} is an error.
  if (doc.is_null()) return std::string();
  if (!doc.is_object()) return Fail(Errorf("cannot read a JSON {} as the version reply", doc.type_name()));
  auto it = doc.find("version");
  if (it == doc.end() || it->is_null()) return std::string();
  if (!it->is_string()) return Fail(Errorf("member \"version\" is a JSON {}, not a string", it->type_name()));
  return it->get<std::string>();
}

}  // namespace

Error Version::Exec(const Context& ctx) const {
  // A plain request: no proxy, the server certificate checked, no client
  // certificate and no token.
  http::Options options;
  options.proxy = http::ProxyMode::kNone;
  options.timeout = Timeout;
  // Only a chosen interface sets the local address and a separate connect timeout.
  if (!NetworkInterface.empty()) {
    Result<std::string> local = LocalIpv4Address(NetworkInterface);
    if (!local) return local.error();
    options.local_address = *local;
    options.connect_timeout = Timeout;
  }
  http::Request request;
  request.method = "GET";
  request.url = URL;
  Result<http::Response> reply = http::Do(ctx, request, options);
  if (!reply) return Errorf("failed to send request: {}", reply.error());
  // Other success codes, such as 204, count as failures too.
  if (reply->status_code != 200) return Errorf("request failed: received status code {}", reply->status_code);
  Result<std::string> version = ReadVersion(reply->body);
  if (!version) return Errorf("failed to parse JSON response: {}", version.error());
  std::string line = *version + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return {};
}

}  // namespace vantrel::exec
