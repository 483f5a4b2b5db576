/*
 * Fixes the behaviour of Time at its edges: the zero time, instants before 1970, years outside 1
 * to 9999, and values beyond 64-bit nanoseconds. Formatting and parsing are driven by tables of
 * literal texts, and the valid parse cases are also formatted again, which ties the two directions
 * together. The local-zone test changes the process-wide TZ variable through ScopedTz, which puts
 * the old setting back at the end of each block.
 */
#include "platform/time.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;

constexpr int64_t kMay6 = 1714953600;  // 2024-05-06T00:00:00Z

TEST(TimeTest, ZeroTime) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.FormatRfc3339Nano(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.Unix(), -62135596800);
  // Out of the range of int64 nanoseconds: saturates instead of wrapping.
  EXPECT_EQ(zero.UnixNano(), std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(Time::FromUnix(0).IsZero());
  // The zero instant shown with an offset is still the zero time.
  EXPECT_TRUE(zero.In(3600).IsZero());
  // One nanosecond is enough, because IsZero looks at the nanoseconds as well as the seconds.
  EXPECT_FALSE(zero.Add(nanoseconds(1)).IsZero());
}

TEST(TimeTest, Formats) {
  struct Case {
    Time t;
    std::string nano;
    std::string whole;
  };
  // The last two rows cross year 0, which counts as a leap year: 366 days lead from 0001-01-01
  // back to 0000-01-01, and 365 more to -0001-01-01.
  const Case cases[] = {
      {Time::FromUnix(0), "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {Time::FromUnix(kMay6, 500000000).In(9 * 3600), "2024-05-06T09:00:00.5+09:00", "2024-05-06T09:00:00+09:00"},
      {Time::FromUnix(kMay6, 123456789), "2024-05-06T00:00:00.123456789Z", "2024-05-06T00:00:00Z"},
      {Time::FromUnix(kMay6, 120000000), "2024-05-06T00:00:00.12Z", "2024-05-06T00:00:00Z"},
      {Time::FromUnix(kMay6, 1), "2024-05-06T00:00:00.000000001Z", "2024-05-06T00:00:00Z"},
      {Time::FromUnix(kMay6).In(-(5 * 3600 + 30 * 60)), "2024-05-05T18:30:00-05:30", "2024-05-05T18:30:00-05:30"},
      // Seconds of an offset are not shown; minutes are cut toward zero.
      {Time::FromUnix(kMay6).In(-30), "2024-05-05T23:59:30+00:00", "2024-05-05T23:59:30+00:00"},
      {Time::FromUnix(-1), "1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
      {Time::FromUnixNano(-1), "1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59Z"},
      {Time::FromUnix(951782400), "2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
      {Time::FromUnix(253402300800), "10000-01-01T00:00:00Z", "10000-01-01T00:00:00Z"},
      {Time::FromUnix(-62135596800 - 86400), "0000-12-31T00:00:00Z", "0000-12-31T00:00:00Z"},
      {Time::FromUnix(-62135596800 - 366 * 86400 - 365 * 86400), "-0001-01-01T00:00:00Z", "-0001-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t.FormatRfc3339Nano(), c.nano);
    // The whole-second form drops the fraction without rounding, so one nanosecond before 1970
    // still shows second 59.
    EXPECT_EQ(c.t.FormatRfc3339(), c.whole);
  }
}

TEST(TimeTest, UnixConversions) {
  // Nanoseconds and milliseconds before the epoch keep the fraction positive.
  Time t = Time::FromUnixMilli(-1);
  EXPECT_EQ(t.Unix(), -1);
  EXPECT_EQ(t.Nanosecond(), 999000000);
  // Second -1 and 999 ms combine to -1000 + 999, which gives back the original -1.
  EXPECT_EQ(t.UnixMilli(), -1);
  // -1.5 s rounds down to second -2, with half a second added on top.
  EXPECT_EQ(Time::FromUnixNano(-1500000000).Unix(), -2);
  EXPECT_EQ(Time::FromUnixNano(-1500000000).UnixNano(), -1500000000);
  EXPECT_EQ(Time::FromUnix(10, -1).FormatRfc3339Nano(), "1970-01-01T00:00:09.999999999Z");
  // The 2.5 s of nanoseconds carry two whole seconds into the 10.
  EXPECT_EQ(Time::FromUnix(10, 2500000000).FormatRfc3339Nano(), "1970-01-01T00:00:12.5Z");
  const int64_t max = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(Time::FromUnixNano(max).UnixNano(), max);
  // The seconds field has ample room, so Add itself is exact here; the clamp happens when UnixNano
  // converts the result.
  EXPECT_EQ(Time::FromUnixNano(max).Add(nanoseconds(1)).UnixNano(), max);
  // The minimum splits into second -9223372037 and 145224192 ns, and only a 128-bit product joins
  // them again without overflow.
  EXPECT_EQ(Time::FromUnixNano(std::numeric_limits<int64_t>::min()).UnixNano(), std::numeric_limits<int64_t>::min());
}

TEST(TimeTest, ArithmeticAndOrder) {
  Time a = Time::FromUnix(kMay6, 800000000);
  Time b = a.Add(milliseconds(1500));
  // 0.8 s plus 1.5 s exceeds a second in the nanosecond part, so this covers the carry.
  EXPECT_EQ(b.FormatRfc3339Nano(), "2024-05-06T00:00:02.3Z");
  EXPECT_EQ(b.Sub(a), milliseconds(1500));
  EXPECT_EQ(a.Sub(b), milliseconds(-1500));
  // Taking 0.9 s from 0.8 s covers the borrow, which here also crosses midnight into the day
  // before.
  EXPECT_EQ(a.Add(milliseconds(-900)).FormatRfc3339Nano(), "2024-05-05T23:59:59.9Z");
  EXPECT_TRUE(a.Before(b));
  EXPECT_TRUE(b.After(a));
  EXPECT_EQ(a.Compare(a), 0);
  // The same instant shown in two zones is equal; the offset is kept by Add.
  EXPECT_TRUE(a.In(7200).Equal(a));
  EXPECT_EQ(a.In(7200).Add(hours(1)).OffsetSeconds(), 7200);
  // Differences beyond the range of a duration saturate.
  EXPECT_EQ(Time().Sub(Time::FromUnix(kMay6)), nanoseconds(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(Time::FromUnix(kMay6).Sub(Time()), nanoseconds(std::numeric_limits<int64_t>::max()));
}

// Sets TZ for one test and restores it afterwards.
class ScopedTz {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer from getenv.
  // TZ belongs to the whole process, so no other thread should use the environment meanwhile.
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTz() {
    // An empty optional means TZ was unset before, which differs from being set to an empty text.
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(TimeTest, LocalHonoursTZ) {
  const Time summer = *Time::ParseRfc3339("2024-07-01T12:00:00.25Z");
  const Time winter = *Time::ParseRfc3339("2024-01-15T12:00:00Z");
  {
    // POSIX zone strings carry their own rules, so no zone database is needed. Their sign is
    // reversed: CET-1 is one hour ahead of UTC. Summer time runs from the last Sunday of March to
    // the last Sunday of October.
    ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(summer.Local().FormatRfc3339Nano(), "2024-07-01T14:00:00.25+02:00");
    EXPECT_EQ(winter.Local().FormatRfc3339Nano(), "2024-01-15T13:00:00+01:00");
    // Now is already local, so applying Local again must keep its offset.
    EXPECT_EQ(Time::Now().OffsetSeconds(), Time::Now().Local().OffsetSeconds());
  }
  {
    // Without a summer rule the offset stays at five hours behind UTC, even in July.
    ScopedTz tz("EST5");
    EXPECT_EQ(summer.Local().FormatRfc3339(), "2024-07-01T07:00:00-05:00");
  }
  {
    ScopedTz tz("UTC0");
    EXPECT_EQ(summer.Local().FormatRfc3339(), "2024-07-01T12:00:00Z");
  }
}

TEST(TimeTest, ParseValid) {
  struct Case {
    std::string text;
    int64_t unix_nano;
    int32_t offset;
    std::string formatted;
  };
  // The last column differs from the input where formatting normalises it: a comma becomes a dot,
  // trailing zeros go, and +00:00 turns into Z.
  const Case cases[] = {
      {"2024-05-06T00:00:00Z", kMay6 * 1000000000, 0, "2024-05-06T00:00:00Z"},
      {"2024-05-06T09:00:00.5+09:00", kMay6 * 1000000000 + 500000000, 32400, "2024-05-06T09:00:00.5+09:00"},
      {"2024-05-05T18:30:00-05:30", kMay6 * 1000000000, -19800, "2024-05-05T18:30:00-05:30"},
      {"2024-05-06T00:00:00.000000001Z", kMay6 * 1000000000 + 1, 0, "2024-05-06T00:00:00.000000001Z"},
      // A comma also starts the fraction; digits past the ninth are dropped.
      {"2024-05-06T00:00:00,25Z", kMay6 * 1000000000 + 250000000, 0, "2024-05-06T00:00:00.25Z"},
      {"2024-05-06T00:00:00.1234567899Z", kMay6 * 1000000000 + 123456789, 0, "2024-05-06T00:00:00.123456789Z"},
      {"2024-05-06T00:00:00.500Z", kMay6 * 1000000000 + 500000000, 0, "2024-05-06T00:00:00.5Z"},
      {"2024-05-06T00:00:00+00:00", kMay6 * 1000000000, 0, "2024-05-06T00:00:00Z"},
      {"2000-02-29T23:59:59Z", 951868799LL * 1000000000, 0, "2000-02-29T23:59:59Z"},
      {"1969-12-31T23:59:59.999999999Z", -1, 0, "1969-12-31T23:59:59.999999999Z"},
  };
  for (const Case& c : cases) {
    auto t = Time::ParseRfc3339(c.text);
    // ASSERT ends the test here, since the lines below dereference the result.
    ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error().Message();
    EXPECT_EQ(t->UnixNano(), c.unix_nano) << c.text;
    EXPECT_EQ(t->OffsetSeconds(), c.offset) << c.text;
    EXPECT_EQ(t->FormatRfc3339Nano(), c.formatted) << c.text;
  }
  // Kept out of the table because UnixNano saturates for this instant and could not confirm it.
  auto zero = Time::ParseRfc3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->IsZero());
}

TEST(TimeTest, ParseErrors) {
  const std::string layout = "\"2006-01-02T15:04:05Z07:00\"";
  struct Case {
    std::string text;
    std::string error;
  };
  // Syntax errors quote the layout and the input from the failing element on; range errors name
  // just the field. In "2024-5-06" the month fails at "5-", since the dash is no digit. 2023-02-29
  // passes the 1 to 31 check and fails on the month's real length.
  const Case cases[] = {
      {"", "parsing time \"\" as " + layout + ": cannot parse \"\" as \"2006\""},
      {"24-05-06T00:00:00Z", "parsing time \"24-05-06T00:00:00Z\" as " + layout + ": cannot parse \"24-05-06T00:00:00Z\" as \"2006\""},
      {"2024-5-06T00:00:00Z", "parsing time \"2024-5-06T00:00:00Z\" as " + layout + ": cannot parse \"5-06T00:00:00Z\" as \"01\""},
      {"2024-05-06 00:00:00Z", "parsing time \"2024-05-06 00:00:00Z\" as " + layout + ": cannot parse \" 00:00:00Z\" as \"T\""},
      {"2024-05-06t00:00:00Z", "parsing time \"2024-05-06t00:00:00Z\" as " + layout + ": cannot parse \"t00:00:00Z\" as \"T\""},
      {"2024-05-06T00:00:00", "parsing time \"2024-05-06T00:00:00\" as " + layout + ": cannot parse \"\" as \"Z07:00\""},
      {"2024-05-06T00:00:00z", "parsing time \"2024-05-06T00:00:00z\" as " + layout + ": cannot parse \"z\" as \"Z07:00\""},
      {"2024-05-06T00:00:00+0900", "parsing time \"2024-05-06T00:00:00+0900\" as " + layout + ": cannot parse \"+0900\" as \"Z07:00\""},
      {"2024-05-06T00:00:00.Z", "parsing time \"2024-05-06T00:00:00.Z\" as " + layout + ": cannot parse \".Z\" as \"Z07:00\""},
      {"2024-05-06T00:00:00Zjunk", "parsing time \"2024-05-06T00:00:00Zjunk\": extra text: \"junk\""},
      {"2024-13-01T00:00:00Z", "parsing time \"2024-13-01T00:00:00Z\": month out of range"},
      {"2024-00-01T00:00:00Z", "parsing time \"2024-00-01T00:00:00Z\": month out of range"},
      {"2023-02-29T00:00:00Z", "parsing time \"2023-02-29T00:00:00Z\": day out of range"},
      {"2024-04-31T00:00:00Z", "parsing time \"2024-04-31T00:00:00Z\": day out of range"},
      {"2024-05-06T24:00:00Z", "parsing time \"2024-05-06T24:00:00Z\": hour out of range"},
      {"2024-05-06T00:60:00Z", "parsing time \"2024-05-06T00:60:00Z\": minute out of range"},
      {"2024-05-06T00:00:60Z", "parsing time \"2024-05-06T00:00:60Z\": second out of range"},
      {"2024-05-06T00:00:00+24:00", "parsing time \"2024-05-06T00:00:00+24:00\": timezone hour out of range"},
      {"2024-05-06T00:00:00+01:60", "parsing time \"2024-05-06T00:00:00+01:60\": timezone minute out of range"},
  };
  for (const Case& c : cases) {
    auto t = Time::ParseRfc3339(c.text);
    ASSERT_FALSE(t.has_value()) << c.text;
    EXPECT_EQ(t.error().Message(), c.error);
  }
}

}  // namespace
}  // namespace vantrel
