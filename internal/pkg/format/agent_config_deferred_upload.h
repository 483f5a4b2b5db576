// The run parameters of the upload engine, with their checks and their
// decoding from JSON or YAML (where the older keys "limit_data_storage" and
// "data_storage_capacity" still set the newer "auto_delete" fields).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "pkg/log/text.h"
#include "platform/error.h"
#include "platform/text_enum.h"

namespace vantrel::format {

using DeferredUploadPriority = TextEnum<struct DeferredUploadPriorityTag>;
inline constexpr DeferredUploadPriority::Constant kPrioritySameAsRealtime{"same_as_realtime"};
inline constexpr DeferredUploadPriority::Constant kPriorityLowerThanRealtime{"lower_than_realtime"};
inline constexpr DeferredUploadPriority::Constant kPriorityHigherThanRealtime{"higher_than_realtime"};

// Keys in JSON and YAML are the snake_case names of the fields.
struct AgentConfigDeferredUpload {
  DeferredUploadPriority Priority;
  bool LimitDataStorage = false;     // older name of AutoDelete
  bool AutoDelete = false;
  int64_t DataStorageCapacity = 0;   // MiB; older name of AutoDeleteThreshold
  int64_t AutoDeleteThreshold = 0;   // MiB
  bool AutoUpload = false;
  int64_t UploadRequestSize = 0;     // bytes
  int64_t UploadBulkRequestSize = 0; // bytes
  std::optional<int64_t> UploadBitrateLimit;  // kbit/s; none: no limit
  bool AutoExport = false;
  std::string ExportDir;
  uint32_t ExportIntervalMs = 0;

  // The first rule broken, checked in the order priority, request size,
  // bulk request size, bit-rate limit, export interval, as an api error.
  Error Validate() const;

  // Decode over the current values; keys that are absent (or null) leave
  // their fields as they are. On error nothing is changed.
  Error UnmarshalJSON(std::string_view bytes);
  // `unmarshal` decodes the YAML node at hand into a generic tree.
  Error UnmarshalYAML(const std::function<Error(nlohmann::json&)>& unmarshal);

  int64_t AutoDeleteThresholdBytes() const {
    return static_cast<int64_t>(static_cast<uint64_t>(AutoDeleteThreshold) << 20);
  }
};

}  // namespace vantrel::format

template <>
struct vantrel::log::IsText<vantrel::format::DeferredUploadPriority> : std::true_type {};
