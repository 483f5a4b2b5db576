/*
 * Turns the scan holder kept for an extra selected column into a plain Value, with std::monostate
 * standing for NULL.
 */
#include "pkg/entity/record.h"

namespace vantrel::entity::record {

Value HolderValue(const sqlrt::ScanHolder& h) {
  return std::visit(
      [](const auto& x) -> Value {
        using H = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<H, sqlrt::NullInt64> || std::is_same_v<H, sqlrt::NullString> ||
                      std::is_same_v<H, sqlrt::NullBool> || std::is_same_v<H, sqlrt::NullFloat64>) {
          // The flag decides, since the value alone cannot tell NULL from a real 0, false or empty
          // text.
          if (!x.valid) return std::monostate{};
          return x.value;
        } else if constexpr (std::is_same_v<H, sqlrt::NullUuid>) {
          if (!x.value) return std::monostate{};
          return *x.value;
        } else if constexpr (std::is_same_v<H, sqlrt::AnyHolder>) {
          return std::visit([](const auto& v) -> Value { return v; }, x.value);
        } else {  // UuidHolder, BytesHolder
          // No NULL test here: a NULL blob gives empty bytes, not monostate.
          return x.value;
        }
      },
      h);
}

}  // namespace vantrel::entity::record
