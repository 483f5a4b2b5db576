/*
 * Keeps a time as whole seconds since 1970 plus nanoseconds in [0, 1e9), with a display offset
 * that does not change the instant. FromUnix and Add restore the nanosecond range with a carry or
 * borrow, and sums are formed in 128 bits and then clamped. Formatting adds the offset, splits the
 * result into days and time of day, and converts the days to a date. Parsing goes the other way:
 * Parser consumes the text from left to right and keeps the error, then the date becomes days and
 * the offset is subtracted.
 */
#include "platform/time.h"

#include <ctime>
#include <iterator>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "platform/go_text.h"

namespace vantrel {

namespace {

__extension__ typedef __int128 Int128;  // wide enough for any product we form

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";

int64_t Saturate(Int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Rounds down where C++ division truncates toward zero, so with a positive divisor the remainder
// is never negative: FloorDiv(-1, 86400) is -1, leaving second 86399 of the previous day.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, which puts the leap day last; January and February belong
  // to the year before.
  y -= m <= 2;
  // The calendar repeats every 400 years, or 146097 days. Flooring keeps yoe in [0, 399] for
  // negative years too.
  const int64_t era = FloorDiv(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // March counts as month 0, and (153 * month + 2) / 5 is the number of days before it: 31 for
  // April, 306 for January.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself era is 4 and doe
  // is 135080, and 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days before dividing by 365. The last one holds day 146096,
  // the leap day that ends an era, in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

unsigned DaysIn(unsigned month, int64_t year) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, since it indexes the table; ParseRfc3339 checks that first.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The year as Go writes it: at least four digits, a minus sign before.
void AppendYear(std::string& out, int64_t year) {
  if (year < 0) out.push_back('-');
  fmt::format_to(std::back_inserter(out), "{:04}", year < 0 ? 0 - static_cast<uint64_t>(year) : static_cast<uint64_t>(year));
}

}  // namespace

Time Time::Now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return FromUnixNano(ns).Local();
}

Time Time::FromUnix(int64_t seconds, int64_t nanos) {
  Time t;
  // The nanoseconds may be negative or exceed a second. Whole seconds move over here and a
  // negative remainder borrows one below: (10, -1) becomes 9 s and 999999999 ns.
  Int128 s = static_cast<Int128>(seconds) + nanos / kNanosPerSecond;
  int64_t n = nanos % kNanosPerSecond;
  if (n < 0) {
    n += kNanosPerSecond;
    --s;
  }
  t.seconds_ = Saturate(s);
  t.nanos_ = static_cast<int32_t>(n);
  return t;
}

Time Time::FromUnixNano(int64_t nanos) { return FromUnix(0, nanos); }

Time Time::FromUnixMilli(int64_t millis) {
  // Splitting first avoids the overflow that multiplying large millis by 1'000'000 would cause. -1
  // gives second -1 and 999 ms.
  const int64_t seconds = FloorDiv(millis, 1000);
  return FromUnix(seconds, (millis - seconds * 1000) * 1'000'000);
}

int64_t Time::Unix() const { return seconds_; }

int64_t Time::UnixNano() const { return Saturate(static_cast<Int128>(seconds_) * kNanosPerSecond + nanos_); }

int64_t Time::UnixMilli() const { return Saturate(static_cast<Int128>(seconds_) * 1000 + nanos_ / 1'000'000); }

Time Time::Local() const {
  // tzset re-reads TZ and replaces the C library's zone data, which
  // localtime_r reads: one lock of ours around both keeps the threads that
  // ask for the local time at once in turn (and visible to race checkers,
  // which do not see the C library's own lock).
  static std::mutex zone_mu;
  std::time_t secs = static_cast<std::time_t>(seconds_);
  std::tm tm{};
  {
    std::lock_guard lock(zone_mu);
    ::tzset();  // TZ may have changed since the last call
    // The call fails when the year does not fit in tm, and the time is then shown in UTC.
    if (::localtime_r(&secs, &tm) == nullptr) return In(0);
  }
  return In(static_cast<int32_t>(tm.tm_gmtoff));
}

Time Time::In(int32_t offset_seconds) const {
  Time t = *this;
  t.offset_ = offset_seconds;
  return t;
}

Time Time::Add(Duration d) const {
  const int64_t ns = d.count();
  Int128 s = static_cast<Int128>(seconds_) + ns / kNanosPerSecond;
  // Both terms are under a second in size, so one carry or borrow is enough: 0.8 s plus -900 ms
  // leaves -100000000, which becomes 900000000 with a second borrowed.
  int64_t n = nanos_ + ns % kNanosPerSecond;
  if (n >= kNanosPerSecond) {
    n -= kNanosPerSecond;
    ++s;
  } else if (n < 0) {
    n += kNanosPerSecond;
    --s;
  }
  Time t = *this;
  t.seconds_ = Saturate(s);
  t.nanos_ = static_cast<int32_t>(n);
  return t;
}

Duration Time::Sub(const Time& other) const {
  const Int128 d = (static_cast<Int128>(seconds_) - other.seconds_) * kNanosPerSecond + (nanos_ - other.nanos_);
  return Duration(Saturate(d));
}

int Time::Compare(const Time& o) const {
  if (seconds_ != o.seconds_) return seconds_ < o.seconds_ ? -1 : 1;
  if (nanos_ != o.nanos_) return nanos_ < o.nanos_ ? -1 : 1;
  return 0;
}

namespace {

std::string Format(int64_t seconds, int32_t nanos, int32_t offset, bool with_fraction) {
  const int64_t wall_seconds = Saturate(static_cast<Int128>(seconds) + offset);
  const int64_t days = FloorDiv(wall_seconds, 86400);
  const int64_t in_day = wall_seconds - days * 86400;
  const Civil c = CivilFromDays(days);

  std::string out;
  out.reserve(35);
  AppendYear(out, c.year);
  fmt::format_to(std::back_inserter(out), "-{:02}-{:02}T{:02}:{:02}:{:02}", c.month, c.day, in_day / 3600,
                 in_day / 60 % 60, in_day % 60);
  if (with_fraction && nanos != 0) {
    // Padding to nine digits keeps each digit's place, so 1 ns prints as .000000001. The nonzero
    // check above guarantees that the trimming loop stops.
    std::string frac = fmt::format("{:09}", nanos);
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  if (offset == 0) {
    out += 'Z';
  } else {
    // Minutes truncated toward zero; seconds of an offset are not shown.
    int32_t minutes = offset / 60;
    // The sign follows the truncated minutes, so an offset of -30 seconds prints as +00:00.
    out += minutes < 0 ? '-' : '+';
    if (minutes < 0) minutes = -minutes;
    fmt::format_to(std::back_inserter(out), "{:02}:{:02}", minutes / 60, minutes % 60);
  }
  return out;
}

// Reads the layout element by element, failing with Go's texts.
class Parser {
 public:
  // Both views point into the caller's text, which must outlive the parser. text_ stays whole for
  // messages while rest_ shrinks.
  explicit Parser(std::string_view text) : text_(text), rest_(text) {}

  // Exactly `n` digits for the layout element `element`.
  bool Digits(size_t n, std::string_view element, int64_t& value) {
    // The input advances only after all digits match, so an error quotes the text from the start
    // of the element.
    if (rest_.size() < n) return Mismatch(element, rest_);
    value = 0;
    for (size_t i = 0; i < n; ++i) {
      const char ch = rest_[i];
      if (ch < '0' || ch > '9') return Mismatch(element, rest_);
      value = value * 10 + (ch - '0');
    }
    rest_.remove_prefix(n);
    return true;
  }

  bool Literal(char ch) {
    if (rest_.empty() || rest_[0] != ch) return Mismatch(std::string_view(&ch, 1), rest_);
    rest_.remove_prefix(1);
    return true;
  }

  // A number that must lie in [lo, hi], named in the error.
  bool Field(size_t n, std::string_view element, int64_t lo, int64_t hi, std::string_view name, int64_t& value) {
    if (!Digits(n, element, value)) return false;
    if (value < lo || value > hi) return OutOfRange(name);
    return true;
  }

  // The optional fraction after the seconds: "." or "," and at least one
  // digit; digits past the ninth are read but do not count.
  int32_t Fraction() {
    // A separator without a digit is left unread, so ".Z" fails later in Offset instead of passing
    // as a zero fraction.
    if (rest_.size() < 2 || (rest_[0] != '.' && rest_[0] != ',') || rest_[1] < '0' || rest_[1] > '9') return 0;
    size_t i = 1;
    int32_t nanos = 0;
    int scale = 0;
    for (; i < rest_.size() && rest_[i] >= '0' && rest_[i] <= '9'; ++i) {
      if (scale < 9) {
        nanos = nanos * 10 + (rest_[i] - '0');
        ++scale;
      }
    }
    // Scales short fractions up to nanoseconds: ".5" reads as 5 and eight more steps make it
    // 500000000.
    for (; scale < 9; ++scale) nanos *= 10;
    rest_.remove_prefix(i);
    return nanos;
  }

  // "Z" or a signed "hh:mm".
  bool Offset(int32_t& offset) {
    offset = 0;
    if (!rest_.empty() && rest_[0] == 'Z') {
      rest_.remove_prefix(1);
      return true;
    }
    const std::string_view at = rest_;
    if (rest_.empty() || (rest_[0] != '+' && rest_[0] != '-')) return Mismatch(kZone, at);
    const bool negative = rest_[0] == '-';
    rest_.remove_prefix(1);
    int64_t hours = 0, minutes = 0;
    // This replaces the narrower error of Digits or Literal, so "+0900" is quoted whole, sign
    // included.
    if (!Digits(2, kZone, hours) || !Literal(':') || !Digits(2, kZone, minutes)) return Mismatch(kZone, at);
    if (hours > 23) return OutOfRange("timezone hour");
    if (minutes > 59) return OutOfRange("timezone minute");
    offset = static_cast<int32_t>((hours * 60 + minutes) * 60) * (negative ? -1 : 1);
    return true;
  }

  bool End() {
    if (rest_.empty()) return true;
    err_ = Errorf("parsing time {}: extra text: {}", go_text::Quote(text_), go_text::Quote(rest_));
    return false;
  }

  bool OutOfRange(std::string_view name) {
    err_ = Errorf("parsing time {}: {} out of range", go_text::Quote(text_), name);
    return false;
  }

  const Error& Err() const { return err_; }

 private:
  static constexpr std::string_view kZone = "Z07:00";

  bool Mismatch(std::string_view element, std::string_view at) {
    err_ = Errorf("parsing time {} as {}: cannot parse {} as {}", go_text::Quote(text_), go_text::Quote(kLayout),
                  go_text::Quote(at), go_text::Quote(element));
    return false;
  }

  std::string_view text_;
  std::string_view rest_;
  Error err_;
};

}  // namespace

std::string Time::FormatRfc3339Nano() const { return Format(seconds_, nanos_, offset_, true); }

std::string Time::FormatRfc3339() const { return Format(seconds_, nanos_, offset_, false); }

Result<Time> Time::ParseRfc3339(std::string_view text) {
  Parser p(text);
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int32_t offset = 0;
  if (!p.Digits(4, "2006", year) || !p.Literal('-') || !p.Field(2, "01", 1, 12, "month", month) ||
      !p.Literal('-') || !p.Field(2, "02", 1, 31, "day", day) || !p.Literal('T') ||
      !p.Field(2, "15", 0, 23, "hour", hour) || !p.Literal(':') || !p.Field(2, "04", 0, 59, "minute", minute) ||
      !p.Literal(':') || !p.Field(2, "05", 0, 59, "second", second)) {
    return Fail(p.Err());
  }
  const int32_t nanos = p.Fraction();
  if (!p.Offset(offset) || !p.End()) return Fail(p.Err());
  // This needs both month and year, so it waits until the whole text is read; a syntax error later
  // in the text is therefore reported before a day such as February 30.
  if (day > DaysIn(static_cast<unsigned>(month), year)) {
    p.OutOfRange("day");
    return Fail(p.Err());
  }
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Subtracting the offset turns wall time into UTC, and In brings it back for display:
  // 09:00+09:00 is stored as midnight UTC.
  return FromUnix(days * 86400 + hour * 3600 + minute * 60 + second - offset, nanos).In(offset);
}

}  // namespace vantrel
