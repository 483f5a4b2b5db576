/*
 * Uploads measurement chunks, either encoded here from messages or as bytes that were compressed
 * beforehand. Each Exec takes the project from the context, times the request and returns the
 * error, and HookResult then passes that error on with the size. For the encoded form the size
 * comes from the last Exec, so Exec has to run first; the precompressed form reads it from its
 * data.
 */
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
  // Reset first, so that a failed encoding reports 0 and not the size of an earlier attempt.
  requested_size_ = 0;
  pb::StoreDataChunks message;
  message.set_meas_uuid(MeasurementUuid);
  message.set_sequence_uuid(SequenceUuid);
  message.mutable_chunks()->Reserve(static_cast<int>(Chunks.size()));
  // The chunks are copied, not moved, because a retry runs Exec on the same record and needs them
  // again.
  for (const pb::StoreDataChunk& chunk : Chunks) *message.add_chunks() = chunk;
  auto body = std::make_shared<std::string>();
  if (!message.SerializeToString(body.get())) {
    return Errorf("failed to encode {} chunks of sequence {}", Chunks.size(), SequenceUuid);
  }
  // Read before the body is moved into the request below.
  requested_size_ = static_cast<uint32_t>(body->size());

  Clock::time_point start = Clock::now();
  openapi::ApiResponseResult r = api.MeasurementServiceMeasurementSequencesAPI
                                     .CreateProjectMeasurementSequenceChunks(ctx, project)
                                     .Body(std::move(body))
                                     .Execute();
  // Set before the error is looked at, so failed requests are timed too. Encoding is not counted.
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
  std::string path = fmt::format("/v1/projects/{}/measurements/stream_upload", project);
  openapi::RawRequest req{.key = kStreamUploadOperation,
                          .method = "POST",
                          .path = path,
                          .headers = {{"Content-Type", "application/vnd.corvane.pbstream-gz"},
                                      {"X-Meas-UUID", MeasurementUUID},
                                      {"X-Sequence-UUID", SequenceUUID},
                                      {"X-Meas-Completed", "false"}},
                          .body = CompressedData};

  Clock::time_point start = Clock::now();
  Result<http::Response> reply = api.SendRaw(ctx, req);
  HTTPElapsed = Clock::now() - start;
  std::string request_text = "POST " + path;
  // No reply arrived, so there is no status to report; such an error keeps its own kind.
  if (!reply) return WrapCorvaneServerResponseError(std::move(request_text), reply.error());
  // Any 2xx reply means the server has taken the chunks; treating one as a
  // failure would send confirmed chunks again.
  if (reply->status_code >= 200 && reply->status_code < 300) return {};
  return NewCorvaneServerResponseError(std::move(request_text), reply->status_code, std::move(reply->body));
}

Error UploadPrecompressedGzipPbStream::HookResult(Error err) {
  if (!ResultHooker) return {};
  // Missing data counts as 0 bytes, in line with the empty body that is sent for it.
  return ResultHooker(CompressedData ? static_cast<uint32_t>(CompressedData->size()) : 0, std::move(err));
}

}  // namespace vantrel::command
