// The body of the stream upload: one gzip member (deflate at the fastest
// level, no file name, comment or modification time) whose content is one
// record per chunk, a 4-byte big-endian blob length followed by the blob.
// The records are compressed as they are added, so the raw batch is never
// copied.
//
//   GzipChunkStream s;
//   for (const auto& c : chunks) if (Error err = s.Add(c.Blob)) return err;
//   Result<std::string> body = std::move(s).Finish();
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::task {

class GzipChunkStream {
 public:
  GzipChunkStream();
  ~GzipChunkStream();
  GzipChunkStream(const GzipChunkStream&) = delete;
  GzipChunkStream& operator=(const GzipChunkStream&) = delete;

  // Compresses one record. "gzip write error: %w" on failure (also for a
  // blob of 4 GiB or more, whose length has no 4-byte form).
  Error Add(std::string_view blob);
  // Ends the member and returns it. "gzip close error: %w" on failure.
  Result<std::string> Finish() &&;

 private:
  Error Deflate(std::string_view in, bool last);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::task
