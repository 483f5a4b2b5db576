// Timings and sizes of one chunk batch, for the chunk upload's log lines and
// its rate limiter.
#pragma once

#include <cstdint>

#include "platform/time.h"

namespace vantrel::task {

// One prepared batch.
struct PrepareStats {
  Duration DBRead{};  // reading the chunks from the store
  Duration Encode{};  // compressing (stream form) or decoding (legacy form)
  int64_t RawBytes = 0;
  int64_t EncodedBytes = 0;
};

// One uploaded batch.
struct UploadStats {
  Duration HTTP{};      // the last attempt of the request
  Duration DBDelete{};  // deleting the batch's chunks from the store
};

}  // namespace vantrel::task
