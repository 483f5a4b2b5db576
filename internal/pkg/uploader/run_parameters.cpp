/*
 * Derives the rate limiter's settings from the upload parameters and renders those parameters as
 * one line of text.
 */
#include "internal/pkg/uploader/run_parameters.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace vantrel::uploader {

limiter::RateLimiterParameter RateParameterOf(const format::AgentConfigDeferredUpload& params) {
  double kbits = 5000;
  if (params.UploadBitrateLimit) {
    // A limit that is present wins over the priority, even when its value is 0.
    kbits = static_cast<double>(*params.UploadBitrateLimit);
  } else if (params.Priority == format::kPriorityLowerThanRealtime) {
    kbits = 1000;
  } else if (params.Priority == format::kPriorityHigherThanRealtime) {
    kbits = 20000;
  }
  // The limiter's burst is an int; request sizes are at most 2^31-1 anyway.
  int64_t burst = std::clamp<int64_t>(params.UploadRequestSize, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max());
  // Kilobits become bytes: the default 5000 kbit/s gives 5000 * 1000 * 0.125 = 625000 bytes per
  // second.
  return {.BitrateLimitBytesPerSec = kbits * 1000 * 0.125, .UploadRequestSize = static_cast<int>(burst)};
}

std::string ParametersText(const format::AgentConfigDeferredUpload& p) {
  // An absent limit prints differently from a limit of 0, since the two lead to different rates.
  std::string limit = p.UploadBitrateLimit ? fmt::format("{}", *p.UploadBitrateLimit) : "<nil>";
  // The doubled braces are fmt's escape for the literal ones around the record.
  return fmt::format(
      "{{Priority:{} LimitDataStorage:{} AutoDelete:{} DataStorageCapacity:{} AutoDeleteThreshold:{} "
      "AutoUpload:{} UploadRequestSize:{} UploadBulkRequestSize:{} UploadBitrateLimit:{} AutoExport:{} "
      "ExportDir:{} ExportIntervalMs:{}}}",
      p.Priority, p.LimitDataStorage, p.AutoDelete, p.DataStorageCapacity, p.AutoDeleteThreshold, p.AutoUpload,
      p.UploadRequestSize, p.UploadBulkRequestSize, limit, p.AutoExport, p.ExportDir, p.ExportIntervalMs);
}

}  // namespace vantrel::uploader
