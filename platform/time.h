// A point in time with the UTC offset of the zone it is shown in (Go's
// time.Time without named locations). The zero value is Go's zero time,
// 0001-01-01T00:00:00Z, which lies outside the range of Unix nanoseconds in
// 64 bits; IsZero tells it apart.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel {

using Duration = std::chrono::nanoseconds;

class Time {
 public:
  Time() = default;  // the zero time

  static Time Now();  // in the local zone
  static Time FromUnix(int64_t seconds, int64_t nanos = 0);  // in UTC
  static Time FromUnixNano(int64_t nanos);                   // in UTC
  static Time FromUnixMilli(int64_t millis);                 // in UTC

  bool IsZero() const { return seconds_ == kZeroSeconds && nanos_ == 0; }
  int64_t Unix() const;       // seconds since 1970 (negative before)
  int64_t UnixNano() const;   // saturates outside the int64 range
  int64_t UnixMilli() const;
  int32_t Nanosecond() const { return nanos_; }
  int32_t OffsetSeconds() const { return offset_; }

  // The same instant shown in UTC, in the local zone (TZ is honoured), or
  // with a fixed offset.
  Time UTC() const { return In(0); }
  Time Local() const;
  Time In(int32_t offset_seconds) const;

  Time Add(Duration d) const;
  Duration Sub(const Time& other) const;
  bool Before(const Time& o) const { return Compare(o) < 0; }
  bool After(const Time& o) const { return Compare(o) > 0; }
  // Same instant (offsets may differ).
  bool Equal(const Time& o) const { return Compare(o) == 0; }
  int Compare(const Time& o) const;

  // RFC 3339 with up to nine fraction digits, trailing zeros (and the dot)
  // dropped, "Z" for a zero offset, else "+hh:mm" (Go's RFC3339Nano).
  std::string FormatRfc3339Nano() const;
  // RFC 3339 with whole seconds (Go's RFC3339).
  std::string FormatRfc3339() const;
  // Reads any RFC 3339 text ("Z" or a numeric offset, any fraction length).
  static Result<Time> ParseRfc3339(std::string_view text);

 private:
  static constexpr int64_t kZeroSeconds = -62135596800;  // 0001-01-01 UTC
  int64_t seconds_ = kZeroSeconds;  // since the Unix epoch, UTC
  int32_t nanos_ = 0;               // [0, 1e9)
  int32_t offset_ = 0;              // of the zone the time is shown in
};

}  // namespace vantrel
