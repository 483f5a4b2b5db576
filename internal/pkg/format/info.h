// The info file: the upload state as one JSON object, for other programs to
// read. It is replaced whole, so a reader never sees half of it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/text_enum.h"
#include "platform/time.h"

namespace vantrel::format {

using StatusCode = TextEnum<struct StatusCodeTag>;
inline constexpr StatusCode::Constant kStatusDisconnected{"disconnected"};
inline constexpr StatusCode::Constant kStatusConnected{"connected"};
inline constexpr StatusCode::Constant kStatusQuiet{"quiet"};
inline constexpr StatusCode::Constant kStatusError{"error"};

// {"code": ..., "error": ..., "data_ids": {...} or null}
struct Status {
  StatusCode Code;
  std::string Error;
  std::optional<std::map<std::string, int64_t>> DataIds;

  void SetError(std::string text) {
    Code = kStatusError;
    Error = std::move(text);
  }
};

// {"bitrate": <bits per second>}
struct Metrics {
  uint32_t Bitrate = 0;
};

// {"status": ... or null, "metrics": ... or null, "UpdateTime": "<RFC 3339>"}
struct Info {
  std::optional<format::Status> Status;
  std::optional<format::Metrics> Metrics;
  Time UpdateTime;
};

// The JSON text of the info file, without indentation.
std::string EncodeInfo(const Info& info);

// Writes the info to path + ".tmp" (permission 0664; made anew, never
// through a link: see WriteNewFile) and renames it over the path. On error
// the previous file stays as it was.
vantrel::Error WriteInfoFile(const std::string& path, const std::optional<Status>& status,
                             const std::optional<Metrics>& metrics, const Time& time);

}  // namespace vantrel::format
