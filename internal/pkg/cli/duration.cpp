/*
 * Converts a duration text to signed nanoseconds. The sign is taken off first, then each pass of
 * the loop consumes one number with its unit and adds it to an unsigned total, and the sign is
 * applied only at the end. Failures quote the whole text, and a missing or unknown unit has its
 * own message.
 */
#include "internal/pkg/cli/duration.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/go_text.h"

namespace vantrel::internal::cli {

namespace {

// This is 2^63, one more than the largest int64_t, because the most negative duration has that
// magnitude.
constexpr uint64_t kMaxAbs = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;

// Nanoseconds per unit; the longest name first where names share a prefix.
constexpr std::array<std::pair<std::string_view, uint64_t>, 8> kUnits{{
    {"ns", 1},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},  // U+00B5 micro sign
    {"\xCE\xBCs", 1'000},  // U+03BC Greek mu
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<Duration> ParseDuration(std::string_view text) {
  auto invalid = [&] { return Fail(Errorf("invalid duration {}", go_text::Quote(text))); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The sign is already gone, so "+0" and "-0" pass too, while "00" enters the loop and fails for
  // want of a unit.
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();

  uint64_t total = 0;
  while (!s.empty()) {
    // The whole part, then an optional fraction; at least one digit overall.
    uint64_t whole = 0;
    bool overflow = false;
    size_t i = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      uint64_t digit = static_cast<uint64_t>(s[i] - '0');
      // Tests whether whole * 10 + digit would exceed the limit without computing it. The loop
      // still runs on after an overflow, so that i ends behind the number.
      if (whole > (kMaxAbs - digit) / 10) {
        overflow = true;
      } else {
        whole = whole * 10 + digit;
      }
    }
    bool had_whole = i > 0;
    uint64_t frac = 0, scale = 1;
    bool had_frac = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      for (; i < s.size() && IsDigit(s[i]); ++i) {
        had_frac = true;
        if (scale <= std::numeric_limits<uint64_t>::max() / 100) {  // later digits cannot matter
          frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
          scale *= 10;
        }
      }
    }
    // "1.s" and ".5s" are numbers, but a lone "." is not.
    if (!had_whole && !had_frac) return invalid();
    if (overflow) return invalid();
    s.remove_prefix(i);

    // The unit runs up to the next digit or dot, so a blank becomes part of it: "3 s" fails with
    // the unknown unit " s".
    size_t u = 0;
    while (u < s.size() && s[u] != '.' && !IsDigit(s[u])) ++u;
    std::string_view unit = s.substr(0, u);
    if (unit.empty()) return Fail(Errorf("missing unit in duration {}", go_text::Quote(text)));
    uint64_t per = 0;
    for (const auto& [name, ns] : kUnits) {
      if (name == unit) per = ns;
    }
    if (per == 0) return Fail(Errorf("unknown unit {} in duration {}", go_text::Quote(unit), go_text::Quote(text)));
    s.remove_prefix(u);

    // Dividing first keeps the product below from wrapping.
    if (whole > kMaxAbs / per) return invalid();
    uint64_t v = whole * per;
    // For "1.5h", frac is 5 and scale is 10, which adds half of 3'600'000'000'000 to v.
    if (frac > 0) {
      // frac/scale of a unit, in nanoseconds, rounded down.
      long double part = static_cast<long double>(frac) * static_cast<long double>(per) / static_cast<long double>(scale);
      v += static_cast<uint64_t>(part);
      if (v > kMaxAbs) return invalid();
    }
    total += v;
    if (total > kMaxAbs) return invalid();
  }
  if (total == kMaxAbs && !negative) return invalid();
  // The magnitude 2^63 has no positive int64_t to negate, so the minimum is returned directly.
  int64_t ns = total == kMaxAbs ? std::numeric_limits<int64_t>::min()
                                : (negative ? -static_cast<int64_t>(total) : static_cast<int64_t>(total));
  return Duration(ns);
}

}  // namespace vantrel::internal::cli
