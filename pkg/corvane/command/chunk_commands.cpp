#include "pkg/corvane/command/chunk_commands.h"

#include <fmt/format.h>

#include "pkg/corvane/command/context_values.h"
#include "pkg/corvane/command/server_response_error.h"
#include "pkg/openapi/corvane/client.h"

namespace vantrel::command {
namespace {

constexpr std::string_view kStreamUploadOperation = "MeasurementServiceMeasurementsAPI.StreamUploadProjectMeasurement";

}  // namespace

Error CreateMeasurementChunks::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  requested_size_ = 0;
  pb::StoreDataChunks message;
  message.set_meas_uuid(MeasurementUuid);
  message.set_sequence_uuid(SequenceUuid);
  message.mutable_chunks()->Reserve(static_cast<int>(Chunks.size()));
  for (const pb::StoreDataChunk& chunk : Chunks) *message.add_chunks() = chunk;
  auto body = std::make_shared<std::string>();
  if (!message.SerializeToString(body.get())) {
    return Errorf("failed to encode {} chunks of sequence {}", Chunks.size(), SequenceUuid);
  }
  requested_size_ = static_cast<uint32_t>(body->size());

  Clock::time_point start = Clock::now();
  openapi::ApiResponseResult r = api.MeasurementServiceMeasurementSequencesAPI
                                     .CreateProjectMeasurementSequenceChunks(ctx, project)
                                     .Body(std::move(body))
                                     .Execute();
  HTTPElapsed = Clock::now() - start;
  return WrapCorvaneServerResponseError(
      fmt::format("POST /v1/projects/{}/measurements/sequences/chunks (measurement: {}, sequence: {})", project,
                  MeasurementUuid, SequenceUuid),
      std::move(r.err));
}

Error CreateMeasurementChunks::HookResult(Error err) {
  if (!ResultHooker) return {};
  return ResultHooker(requested_size_, std::move(err));
}

Error UploadPrecompressedGzipPbStream::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  openapi::Configuration& cfg = api.GetConfig();
  Result<std::string> server = cfg.ServerURLWithContext(ctx, kStreamUploadOperation);
  if (!server) return Errorf("failed to get server URL: {}", server.error());
  std::string request_text = fmt::format("POST /v1/projects/{}/measurements/stream_upload", project);

  http::Request req;
  req.method = "POST";
  req.url = fmt::format("{}/v1/projects/{}/measurements/stream_upload", *server, project);
  req.headers.Set("Content-Type", "application/vnd.corvane.pbstream-gz");
  req.headers.Set("X-Meas-UUID", MeasurementUUID);
  req.headers.Set("X-Sequence-UUID", SequenceUUID);
  req.headers.Set("X-Meas-Completed", "false");
  for (const auto& [name, value] : cfg.DefaultHeader) req.headers.Set(name, value);
  req.body = CompressedData ? CompressedData : std::make_shared<const std::string>();

  Clock::time_point start = Clock::now();
  Result<http::Response> reply =
      cfg.HTTPClient ? cfg.HTTPClient->Do(ctx, req) : openapi::HTTPClient().Do(ctx, req);
  HTTPElapsed = Clock::now() - start;
  if (!reply) return WrapCorvaneServerResponseError(std::move(request_text), reply.error());
  // Any 2xx reply means the server has taken the chunks; treating one as a
  // failure would send confirmed chunks again.
  if (reply->status_code >= 200 && reply->status_code < 300) return {};
  return NewCorvaneServerResponseError(std::move(request_text), reply->status_code, std::move(reply->body));
}

Error UploadPrecompressedGzipPbStream::HookResult(Error err) {
  if (!ResultHooker) return {};
  return ResultHooker(CompressedData ? static_cast<uint32_t>(CompressedData->size()) : 0, std::move(err));
}

}  // namespace vantrel::command
