/*
 * Turns an operation and its per-call values into an HTTP request, sends it and reads the reply.
 * Send picks the base URL, fills the path placeholders and the operation's headers, then goes
 * through prepareRequest, which writes the body, merges the query and adds authentication, and
 * callAPI, which uses the configured transport. SendRaw skips the preparation and goes straight to
 * callAPI. The configuration is shared and read anew on each call, so changes to it reach the next
 * request. Reply bytes go through ReadDocument, which gives JSON and XML replies one common form.
 */
#include "pkg/openapi/corvane/client.h"

#include <re2/re2.h>

#include "pkg/openapi/corvane/debug_dump.h"
#include "pkg/openapi/corvane/request_url.h"
#include "pkg/openapi/corvane/xml_reader.h"

namespace vantrel::openapi {

namespace {

// Made once and shared read-only by all clients.
const RE2& JsonCheck() {
  // The optional group admits suffix types such as application/problem+json, and the match is not
  // anchored, so a trailing charset parameter does not matter.
  static const RE2 re("(?i:(?:application|text)/(?:[^;]+\\+)?json)");
  return re;
}
const RE2& XmlCheck() {
  static const RE2 re("(?i:(?:application|text)/(?:[^;]+\\+)?xml)");
  return re;
}
bool IsJsonType(std::string_view ct) { return RE2::PartialMatch(ct, JsonCheck()); }
bool IsXmlType(std::string_view ct) { return RE2::PartialMatch(ct, XmlCheck()); }

bool TokenByte(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// "content-type" -> "Content-Type"; a name with bytes outside a token stays.
std::string CanonicalHeaderKey(std::string_view name) {
  for (unsigned char c : name) {
    if (!TokenByte(c)) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The byte after a hyphen is raised and the rest lowered, so x-extra-header becomes
    // X-Extra-Header.
    upper = c == '-';
  }
  return out;
}

std::string Base64(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  // Three bytes give four characters: u:p becomes dTpw.
  for (; i + 2 < in.size(); i += 3) {
    // Without the uint8_t casts a byte of 0x80 or above could be sign-extended and spill into the
    // other bytes' bits.
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t n = uint8_t(in[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

// The token type as Authorization carries it ("Bearer" when none is given).
std::string TokenType(std::string_view type) {
  std::string lower;
  for (char c : type) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || lower == "bearer") return "Bearer";
  if (lower == "mac") return "MAC";
  if (lower == "basic") return "Basic";
  return std::string(type);
}

// In every key=value pair the key gets its square brackets back.
std::string RestoreBrackets(std::string_view query) {
  std::string out;
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    size_t amp = query.find('&', start);
    std::string_view pair = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    size_t eq = pair.find('=');
    std::string key(pair.substr(0, eq));
    // Acts on the key alone: ids%5B0%5D=%5Bx%5D becomes ids[0]=%5Bx%5D, with the value still
    // escaped.
    for (auto [from, to] : {std::pair{"%5B", "["}, std::pair{"%5D", "]"}}) {
      for (size_t at = key.find(from); at != std::string::npos; at = key.find(from, at + 1)) key.replace(at, 3, to);
    }
    if (start > 0) out += '&';
    out += key;
    if (eq != std::string_view::npos) out += pair.substr(eq);
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

}  // namespace

Result<std::string> setBody(const RequestBody& body, std::string_view content_type) {
  std::string out;
  if (body.raw) {
    // Null bytes leave the text empty, which the check at the end refuses along with a zero-length
    // body.
    if (body.bytes) out = *body.bytes;
  } else if (IsJsonType(content_type)) {
    if (!body.model) {
      out = "null";
    } else {
      auto table = body.model->ToMap();
      if (!table) return Fail(table.error());
      auto text = EncodeJson(Value(std::move(*table)));
      if (!text) return Fail(text.error());
      out = std::move(*text);
    }
    out += '\n';
  }
  // A model under a Content-Type that is not JSON also ends here, since no branch wrote it.
  if (out.empty()) return Fail(reportError("invalid body type {}\n", content_type));
  return out;
}

// The services are given this object's address while it is still being built and send through it
// later, so a client has to stay where it was made and can be neither copied nor assigned.
APIClient::APIClient(std::shared_ptr<Configuration> cfg)
    : cfg_(std::move(cfg)),
      common_(this),
      AuthenticationServiceEdgesAPI(this),
      AuthenticationServiceMeAPI(this),
      AuthenticationServiceOAuth2API(this),
      DeprecatedAPIsAPI(this),
      MeasurementServiceMeasurementBaseTimesAPI(this),
      MeasurementServiceMeasurementSequencesAPI(this),
      MeasurementServiceMeasurementsAPI(this),
      MeasurementServiceTrashedMeasurementsAPI(this),
      VersionVersionAPI(this) {
  // Writes the default transport into the shared configuration, so its other holders see it too.
  // The configuration itself must not be null.
  if (!cfg_->HTTPClient) cfg_->HTTPClient = std::make_shared<const openapi::HTTPClient>();
}

std::unique_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_unique<APIClient>(std::move(cfg));
}

Result<http::Request> APIClient::prepareRequest(const Context& ctx, const std::string& path, std::string_view method,
                                                const std::optional<RequestBody>& body,
                                                const HeaderTable& header_params, const QueryValues& query_params,
                                                const QueryValues& form_params) const {
  std::string content_type;
  if (auto it = header_params.find("Content-Type"); it != header_params.end()) content_type = it->second;
  HeaderTable headers = header_params;

  std::shared_ptr<const std::string> buffer;
  if (body) {
    auto written = setBody(*body, content_type);
    if (!written) return Fail(written.error());
    buffer = std::make_shared<const std::string>(std::move(*written));
  }
  // With no form fields the request goes out without a body but keeps its Content-Type.
  if (content_type.starts_with("application/x-www-form-urlencoded") && !form_params.empty()) {
    if (body) return Fail(Error::New("Cannot specify postBody and x-www-form-urlencoded form at the same time."));
    auto form = std::make_shared<const std::string>(EncodeQuery(form_params));
    headers["Content-Length"] = std::to_string(form->size());
    buffer = std::move(form);
  }

  auto url = RequestUrl::Parse(path);
  if (!url) return Fail(url.error());
  // Host and Scheme override the chosen server last, and its base path stays in place.
  if (!cfg_->Host.empty()) {
    url->host = cfg_->Host;
    url->has_authority = true;
  }
  if (!cfg_->Scheme.empty()) url->scheme = cfg_->Scheme;
  QueryValues query = url->Query();
  for (const auto& [key, values] : query_params) {
    // Appends, so a parameter already in the URL's own query keeps its values and gains the new
    // ones.
    auto& into = query[key];
    into.insert(into.end(), values.begin(), values.end());
  }
  url->raw_query = RestoreBrackets(EncodeQuery(query));

  if (method.empty()) return Fail(Errorf("net/http: invalid method \"{}\"", method));
  for (unsigned char c : method) {
    if (!TokenByte(c)) return Fail(Errorf("net/http: invalid method \"{}\"", method));
  }
  http::Request req;
  req.method = std::string(method);
  req.url = url->String();
  req.body = std::move(buffer);

  for (const auto& [name, value] : headers) req.headers.Add(name, value);
  if (!cfg_->UserAgent.empty()) req.headers.Add("User-Agent", cfg_->UserAgent);

  // Context values are found by the key object, not its name, and the pointer form of any_cast
  // gives null for a value of another type, which is then skipped.
  if (const std::any* v = ctx.Value(&ContextOAuth2)) {
    if (const auto* source = std::any_cast<TokenSource>(v); source && *source) {
      auto token = (*source)();
      if (!token) return Fail(token.error());
      req.headers.Set("Authorization", TokenType(token->TokenType) + " " + token->AccessToken);
    }
  }
  if (const std::any* v = ctx.Value(&ContextBasicAuth)) {
    if (const auto* auth = std::any_cast<BasicAuth>(v)) {
      // Set replaces a header the OAuth2 step wrote, whereas the access token below is added, so
      // basic and bearer can go out together.
      req.headers.Set("Authorization", "Basic " + Base64(auth->UserName + ":" + auth->Password));
    }
  }
  if (const std::any* v = ctx.Value(&ContextAccessToken)) {
    if (const auto* token = std::any_cast<std::string>(v)) req.headers.Add("Authorization", "Bearer " + *token);
  }
  // Added last and not merged: a default header with the name of an earlier one makes a second
  // value behind it.
  for (const auto& [name, value] : cfg_->DefaultHeader) req.headers.Add(CanonicalHeaderKey(name), value);
  return req;
}

Result<http::Response> APIClient::callAPI(const Context& ctx, const http::Request& request) const {
  if (cfg_->Debug) WriteDebugEntry(DumpRequest(request));
  // The copied pointer keeps the transport alive through the call. The constructor fills in a
  // missing one, but the shared configuration can lose it later; the fallback then serves this
  // call and is not stored.
  std::shared_ptr<const openapi::HTTPClient> client = cfg_->HTTPClient;
  if (!client) client = std::make_shared<const openapi::HTTPClient>();
  auto rsp = client->Do(ctx, request);
  if (rsp && cfg_->Debug) WriteDebugEntry(DumpResponse(*rsp));
  return rsp;
}

Result<std::optional<APIClient::Document>> APIClient::ReadDocument(std::string_view bytes,
                                                                   std::string_view content_type) {
  // Checked before the type, so a reply without bytes succeeds whatever its Content-Type says.
  if (bytes.empty()) return std::nullopt;
  if (IsXmlType(content_type)) {
    auto json = ReadXmlAsJson(bytes);
    if (!json) return Fail(json.error());
    // XML has text where JSON has typed values; the texts mode lets a model take 7 in an element
    // as a number.
    return Document{std::move(*json), ReadMode{.texts = true}};
  }
  if (IsJsonType(content_type)) {
    auto json = codec::Parse(bytes);
    if (!json) return Fail(json.error());
    if (json->is_null()) return std::nullopt;
    return Document{std::move(*json), ReadMode{}};
  }
  return Fail(Error::New("undefined response type"));
}

Result<http::Response> APIClient::SendRaw(const Context& ctx, const RawRequest& in) const {
  auto base = cfg_->ServerURLWithContext(ctx, in.key);
  if (!base) return Fail(Errorf("failed to get server URL: {}", base.error()));
  http::Request req;
  req.method = std::string(in.method);
  req.url = *base + in.path;
  for (const auto& [name, value] : in.headers) req.headers.Set(name, value);
  // Setting these second lets a default header win over the request's own header of the same name.
  for (const auto& [name, value] : cfg_->DefaultHeader) req.headers.Set(name, value);
  req.body = in.body ? in.body : std::make_shared<const std::string>();
  return callAPI(ctx, req);
}

ApiResponseResult APIClient::Send(const Context& ctx, const Operation& op, const OperationInput& in) const {
  auto base = cfg_->ServerURLWithContext(ctx, op.key);
  // The one failure before a reply that is wrapped as a GenericOpenAPIError; those from
  // prepareRequest and callAPI are passed on as they are.
  if (!base) return {nullptr, GenericOpenAPIError("", base.error().Message()).AsError()};

  std::string path = *base + std::string(op.path);
  for (const auto& [placeholder, value] : in.path_params) {
    // Escaping keeps a value within one segment: a/b is sent as a%2Fb.
    std::string segment = PathEscape(parameterValueToString(Value(value), ""));
    // Resumes after the inserted text, so a value containing its own placeholder cannot loop.
    for (size_t at = path.find(placeholder); at != std::string::npos;
         at = path.find(placeholder, at + segment.size())) {
      path.replace(at, placeholder.size(), segment);
    }
  }

  HeaderTable headers;
  if (!op.content_type.empty()) headers["Content-Type"] = selectHeaderContentType({std::string(op.content_type)});
  if (op.accept) headers["Accept"] = selectHeaderAccept({"application/json; charset=utf-8"});
  if (const std::any* v = ctx.Value(&ContextApiKeys)) {
    if (const auto* keys = std::any_cast<std::map<std::string, APIKey>>(v)) {
      if (auto it = keys->find("CorvaneToken"); it != keys->end()) {
        const APIKey& key = it->second;
        headers["X-Corvane-Token"] = key.Prefix.empty() ? key.Key : key.Prefix + " " + key.Key;
      }
    }
  }

  auto req = prepareRequest(ctx, path, op.method, in.body, headers, in.query, in.form);
  if (!req) return {nullptr, req.error()};
  auto rsp = callAPI(ctx, *req);
  if (!rsp) return {nullptr, rsp.error()};
  auto reply = std::make_shared<const http::Response>(std::move(*rsp));
  // Redirect codes count as failures too. The reply is returned beside the error, so the caller
  // can still read it.
  if (reply->status_code >= 300) {
    return {reply, GenericOpenAPIError(reply->body, reply->Status(), reply->status_code).AsError()};
  }
  return {reply, {}};
}

}  // namespace vantrel::openapi
