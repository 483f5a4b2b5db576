// The two forms of chunk upload: the older protobuf chunk request and the
// gzip-compressed, length-prefixed stream of servers from 2.9.0 on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pkg/corvane/command/command.h"
#include "pkg/protos/agent/pb.h"
#include "platform/time.h"

namespace vantrel::command {

// POST /v1/projects/{project}/measurements/sequences/chunks with one encoded
// pb::StoreDataChunks. The hook receives the encoded size (0 when encoding
// failed). Every Exec encodes the body afresh.
class CreateMeasurementChunks final : public Command {
 public:
  std::string MeasurementUuid;
  std::string SequenceUuid;
  std::vector<pb::StoreDataChunk> Chunks;
  SizeHooker ResultHooker;
  Duration HTTPElapsed{};  // set by Exec: how long the last request took

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
  Error HookResult(Error err) override;

 private:
  uint32_t requested_size_ = 0;  // requestedSize
};

// POST /v1/projects/{project}/measurements/stream_upload with CompressedData
// as the body, unchanged. Any 2xx status is success (the chunks are then on
// the server); any other status is a CorvaneServerResponseError. The hook
// receives the length of CompressedData.
class UploadPrecompressedGzipPbStream final : public Command {
 public:
  std::string MeasurementUUID;
  std::string SequenceUUID;
  // Shared, so that a retry sends the same bytes without a copy. Null is sent
  // as an empty body.
  std::shared_ptr<const std::string> CompressedData;
  SizeHooker ResultHooker;
  Duration HTTPElapsed{};  // set by Exec: time until the reply's status arrived

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
  Error HookResult(Error err) override;
};

}  // namespace vantrel::command
