// The REST client of the corvane server's API: the configuration, the nine
// service handles with their operations, and the one request builder,
// sender and reply decoder they share. A client makes no retries, keeps no
// state between calls but its configuration, and logs nothing unless the
// debug switch is on. Not thread-safe: one task uses a client at a time.
//
//   auto api = NewAPIClient(cfg);
//   auto r = api->MeasurementServiceMeasurementsAPI.GetProjectMeasurement(ctx, project, meas).Execute();
//   if (r.err) { if (auto* e = As<GenericOpenAPIError>(r.err)) ... e->StatusCode() ... e->Body() ... }
//   else Measurement::GetName(r.model.get());
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/openapi/corvane/api_authentication_service_edges.h"
#include "pkg/openapi/corvane/api_authentication_service_me.h"
#include "pkg/openapi/corvane/api_authentication_service_o_auth2.h"
#include "pkg/openapi/corvane/api_deprecated_apis.h"
#include "pkg/openapi/corvane/api_measurement_service_measurement_base_times.h"
#include "pkg/openapi/corvane/api_measurement_service_measurement_sequences.h"
#include "pkg/openapi/corvane/api_measurement_service_measurements.h"
#include "pkg/openapi/corvane/api_measurement_service_trashed_measurements.h"
#include "pkg/openapi/corvane/api_version_version.h"
#include "pkg/openapi/corvane/configuration.h"
#include "pkg/openapi/corvane/model_codec.h"
#include "pkg/openapi/corvane/parameters.h"
#include "pkg/openapi/corvane/response.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/http/transport.h"

namespace vantrel::openapi {

// A request body: raw bytes, or a model written as JSON (a null model is the
// absent model, written as null).
struct RequestBody {
  bool raw = false;
  std::shared_ptr<const std::string> bytes;  // raw: null counts as no bytes
  const MappedNullable* model = nullptr;

  static RequestBody Bytes(std::shared_ptr<const std::string> b) { return {true, std::move(b), nullptr}; }
  static RequestBody Model(const MappedNullable* m) { return {false, nullptr, m}; }
};

// The written body: a copy of the bytes, or the model's JSON text and a
// newline. Empty output is refused with "invalid body type %s\n".
Result<std::string> setBody(const RequestBody& body, std::string_view content_type);

// An error whose text is the format filled with the arguments.
template <class... Args>
Error reportError(fmt::format_string<Args...> f, Args&&... args) {
  return Error::New(fmt::format(f, std::forward<Args>(args)...));
}

// What one operation is: its key ("Service.Operation"), method, path with
// placeholders, the Content-Type of its body (empty: no body) and whether it
// sends the Accept header.
struct Operation {
  std::string_view key;
  std::string_view method;
  std::string_view path;
  std::string_view content_type;
  bool accept = true;
};

// A request that no generated operation describes: the key that picks its
// base URL, its method, its path below that URL, its headers (each replacing
// any of the same name) and its body, sent unchanged (null: no bytes).
struct RawRequest {
  std::string_view key;
  std::string_view method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::string> body;
};

// The per-call parts of an operation.
struct OperationInput {
  std::vector<std::pair<std::string_view, std::string>> path_params;  // placeholder, value
  std::optional<RequestBody> body;
  QueryValues query;
  QueryValues form;
};

class APIClient {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg);
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;

  // The client's configuration, shared with whoever made the client.
  Configuration& GetConfig() const { return *cfg_; }

  // The request of an operation: the body written, the query encoded onto
  // the URL, the table's headers, the user agent, the context's
  // authentication, then the default headers.
  Result<http::Request> prepareRequest(const Context& ctx, const std::string& path, std::string_view method,
                                       const std::optional<RequestBody>& body, const HeaderTable& header_params,
                                       const QueryValues& query_params, const QueryValues& form_params) const;
  // Sends a prepared request with the configuration's HTTP client (dumped
  // first with the debug switch on).
  Result<http::Response> callAPI(const Context& ctx, const http::Request& request) const;
  // Reads reply bytes of the given Content-Type into a new model: nothing for
  // no bytes or a JSON null, else JSON or XML; "undefined response type"
  // for any other type.
  template <class M>
  Error decode(std::shared_ptr<M>& out, std::string_view bytes, std::string_view content_type) const;

  // One operation, up to the reply: a failure before a reply, or a reply of
  // status 300 or higher as a GenericOpenAPIError.
  ApiResponseResult Send(const Context& ctx, const Operation& op, const OperationInput& in) const;
  // One operation with its reply model.
  template <class M>
  ApiResult<M> SendFor(const Context& ctx, const Operation& op, const OperationInput& in) const;
  // A raw request: its own headers, then the default headers; no user agent,
  // no Accept header and nothing from the context. The reply comes back
  // whatever its status; only a failure before a reply is an error, "failed
  // to get server URL: %w" when the key has no base URL.
  Result<http::Response> SendRaw(const Context& ctx, const RawRequest& in) const;

 private:
  // A parsed reply document, or none; with the mode to read it.
  struct Document {
    nlohmann::json json;
    ReadMode mode;
  };
  static Result<std::optional<Document>> ReadDocument(std::string_view bytes, std::string_view content_type);

  std::shared_ptr<Configuration> cfg_;
  service common_;

 public:
  AuthenticationServiceEdgesAPIService AuthenticationServiceEdgesAPI;
  AuthenticationServiceMeAPIService AuthenticationServiceMeAPI;
  AuthenticationServiceOAuth2APIService AuthenticationServiceOAuth2API;
  DeprecatedAPIsAPIService DeprecatedAPIsAPI;
  MeasurementServiceMeasurementBaseTimesAPIService MeasurementServiceMeasurementBaseTimesAPI;
  MeasurementServiceMeasurementSequencesAPIService MeasurementServiceMeasurementSequencesAPI;
  MeasurementServiceMeasurementsAPIService MeasurementServiceMeasurementsAPI;
  MeasurementServiceTrashedMeasurementsAPIService MeasurementServiceTrashedMeasurementsAPI;
  VersionVersionAPIService VersionVersionAPI;
};

// A client over the configuration; one without an HTTP client gets the
// platform transport with default options.
std::unique_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);

template <class M>
Error APIClient::decode(std::shared_ptr<M>& out, std::string_view bytes, std::string_view content_type) const {
  auto doc = ReadDocument(bytes, content_type);
  if (!doc) return doc.error();
  if (!*doc) return {};
  auto model = std::make_shared<M>();
  if (Error err = codec::Read((*doc)->json, *model, codec::Where{M::kTypeName, "", (*doc)->mode})) return err;
  out = std::move(model);
  return {};
}

template <class M>
ApiResult<M> APIClient::SendFor(const Context& ctx, const Operation& op, const OperationInput& in) const {
  ApiResponseResult sent = Send(ctx, op, in);
  if (sent.err) return {nullptr, sent.response, sent.err};
  std::shared_ptr<M> model;
  if (Error err = decode(model, sent.response->body, sent.response->headers.Get("Content-Type"))) {
    return {nullptr, sent.response, GenericOpenAPIError(sent.response->body, err.Message()).AsError()};
  }
  return {std::move(model), sent.response, {}};
}

}  // namespace vantrel::openapi
