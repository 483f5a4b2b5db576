/*
 * Drives the reporter's state with made-up times instead of waiting, so each boundary can be hit
 * exactly. The cases cover the averaging ring, the order of precedence among the statuses, and the
 * events that keep or clear a held error.
 */
#include "internal/pkg/uploader/reporter_state.h"

#include <chrono>

#include <gtest/gtest.h>

#include "internal/pkg/uploader/engine_test_fixtures.h"
namespace vantrel::uploader {
namespace {

using test::Event;
using namespace std::chrono_literals;

TEST(UploaderReporterStateTest, BitrateIsTheAverageOfTheLastThreeSeconds) {
  ReporterState state(5min, 3s);
  auto t0 = Clock::now();
  state.OnEvent(Event(true, 1000), t0);
  EXPECT_EQ(state.Bitrate(), 0u);
  state.OnSecond();
  EXPECT_EQ(state.Bitrate(), 8000u);
  state.OnSecond();
  // Only two seconds are filled, so the divisor is 2: 1000 * 8 / 2.
  EXPECT_EQ(state.Bitrate(), 4000u);
  state.OnSecond();
  // 8000 / 3, cut to a whole number by the integer division.
  EXPECT_EQ(state.Bitrate(), 2666u);
  state.OnSecond();  // the upload's second has left the window
  EXPECT_EQ(state.Bitrate(), 0u);

  // Two events within one second add up before the tick stores them as one slot.
  state.OnEvent(Event(true, 300), t0);
  state.OnEvent(Event(true, 600), t0);
  state.OnSecond();
  EXPECT_EQ(state.Bitrate(), 2400u);  // (0 + 0 + 900) * 8 / 3
}

TEST(UploaderReporterStateTest, StatusFollowsConnectionUploadsAndErrors) {
  ReporterState state(5min, 3s);
  auto t0 = Clock::now();
  EXPECT_EQ(state.StatusAt(t0).Code, format::kStatusDisconnected);

  state.OnEvent(Event(true, 0), t0);
  EXPECT_EQ(state.StatusAt(t0).Code, format::kStatusQuiet);  // connected, but no upload yet

  state.OnEvent(Event(true, 1000), t0);
  EXPECT_EQ(state.StatusAt(t0).Code, format::kStatusConnected);
  EXPECT_EQ(state.StatusAt(t0 + 2999ms).Code, format::kStatusConnected);
  // The window's end is exclusive: at exactly 3 s the upload no longer counts as recent.
  EXPECT_EQ(state.StatusAt(t0 + 3s).Code, format::kStatusQuiet);

  state.OnEvent(Event(false, 0), t0 + 4s);
  format::Status s = state.StatusAt(t0 + 4s);
  EXPECT_EQ(s.Code, format::kStatusDisconnected);
  EXPECT_EQ(s.Error, "");
}

TEST(UploaderReporterStateTest, AnErrorStaysUntilItsLifetimeEndsOrAnotherEventClearsIt) {
  auto t0 = Clock::now();
  struct Case {
    const char* name;
    task::State next;   // the event after the error; Connected with no size and no error keeps it
    Duration at;        // when the status is read
    format::StatusCode want;
  };
  // The second case also shows that a later event without an error does not renew the lifetime,
  // which runs from the error's own arrival.
  const Case cases[] = {
      {"kept by a connected event without size", Event(true, 0), 1min, format::kStatusError},
      {"gone after its lifetime", Event(true, 0), 5min + 1s, format::kStatusQuiet},
      {"cleared by a disconnected event", Event(false, 0), 1s, format::kStatusDisconnected},
      {"cleared by an upload", Event(true, 10), 1s, format::kStatusConnected},
  };
  for (const Case& c : cases) {
    ReporterState state(5min, 3s);
    state.OnEvent(Event(true, 0, "server unhappy"), t0);
    format::Status held = state.StatusAt(t0);
    EXPECT_EQ(held.Code, format::kStatusError) << c.name;
    EXPECT_EQ(held.Error, "server unhappy") << c.name;
    // The event lands 1 ms before the read, so an upload in it is still inside the 3 s window.
    state.OnEvent(c.next, t0 + c.at - 1ms);
    EXPECT_EQ(state.StatusAt(t0 + c.at).Code, c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::uploader
