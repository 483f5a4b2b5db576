/*
 * Defines an integer flag for a request size together with its range check. The check reads the
 * value through the same getter that commands use.
 */
#include "internal/pkg/flag/request_size_flag.h"

#include <fmt/format.h>

namespace vantrel::flag {

internal::cli::Flag NewUploaderRequestSizeFlagWithCategory(std::string category, int64_t default_size) {
  return internal::cli::Flag{
      .Name = std::string(kUploaderRequestSizeFlagName),
      .Kind = internal::cli::FlagKind::Int64,
      .Usage = "Deferred uploader request `<size>` in bytes",
      .Default = internal::cli::FlagValue(default_size),
      .DefaultText = fmt::format("{}", default_size),
      .Category = std::move(category),
      .Check =
          [](const internal::cli::CommandContext& ctx) -> Error {
            int64_t v = GetUploaderRequestSize(ctx);
            // Both bounds are allowed: 1024 and 2147483647 pass, 1023 is rejected.
            if (v < kMinUploaderRequestSize || v > kMaxUploaderRequestSize) {
              return Errorf("invalid '{}': must be between {} and {}", kUploaderRequestSizeFlagName,
                            kMinUploaderRequestSize, kMaxUploaderRequestSize);
            }
            return {};
          },
  };
}

// 1048576 is 1024 * 1024 and lies inside the checked range.
internal::cli::Flag NewUploaderRequestSizeFlag() { return NewUploaderRequestSizeFlagWithCategory("", 1048576); }

int64_t GetUploaderRequestSize(const internal::cli::CommandContext& ctx) {
  // Does no range check of its own; callers depend on the flag's check having run.
  return ctx.Int64(kUploaderRequestSizeFlagName);
}

}  // namespace vantrel::flag
