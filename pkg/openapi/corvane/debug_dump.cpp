/*
 * Renders HTTP requests and responses as HTTP/1.1-style text and writes such text to standard
 * error. Both dump functions pass their headers through AppendHeaders, which swaps the value for a
 * mask when Secret matches the name. WriteDebugEntry prints the string it gets, so masking has to
 * happen before it.
 */
#include "pkg/openapi/corvane/debug_dump.h"

#include <strings.h>

#include <cstdio>

#include "pkg/openapi/corvane/request_url.h"

namespace vantrel::openapi {

namespace {

// HTTP header names ignore case, so "authorization" must match as well.
bool Secret(const std::string& name) {
  return strcasecmp(name.c_str(), "X-Corvane-Token") == 0 || strcasecmp(name.c_str(), "Authorization") == 0 ||
         strcasecmp(name.c_str(), "Proxy-Authorization") == 0;
}

void AppendHeaders(std::string& out, const http::Headers& headers) {
  for (const auto& f : headers.Fields()) {
    out += f.name + ": " + (Secret(f.name) ? std::string("<masked>") : f.value) + "\r\n";
  }
}

}  // namespace

std::string DumpRequest(const http::Request& request) {
  // If the URL does not parse, the whole URL stays as the target and the Host line is empty.
  std::string target = request.url, host;
  if (auto u = RequestUrl::Parse(request.url)) {
    host = u->host;
    // A request line needs a path, so an empty path with query x=1 becomes "/?x=1".
    target = u->path.empty() ? "/" : u->path;
    if (!u->raw_query.empty()) target += "?" + u->raw_query;
  }
  std::string out = request.method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  AppendHeaders(out, request.headers);
  out += "\r\n";
  if (request.body) out += *request.body;
  return out;
}

std::string DumpResponse(const http::Response& response) {
  std::string out =
      (response.proto.empty() ? std::string("HTTP/1.1") : response.proto) + " " + response.Status() + "\r\n";
  AppendHeaders(out, response.headers);
  out += "\r\n" + response.body;
  return out;
}

void WriteDebugEntry(const std::string& dump) {
  std::string entry = "\n" + dump + "\n";
  std::fwrite(entry.data(), 1, entry.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vantrel::openapi
