// The flag `uploader-request-size`: the size of one chunk upload request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/pkg/cli/command.h"

namespace vantrel::flag {

inline constexpr std::string_view kUploaderRequestSizeFlagName = "uploader-request-size";
inline constexpr int64_t kMinUploaderRequestSize = 1024;
inline constexpr int64_t kMaxUploaderRequestSize = 2147483647;

// Default 1048576 bytes, checked to lie in [1024, 2147483647].
internal::cli::Flag NewUploaderRequestSizeFlag();
internal::cli::Flag NewUploaderRequestSizeFlagWithCategory(std::string category, int64_t default_size);

int64_t GetUploaderRequestSize(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::flag
