// What the state reporter's task knows between two info-file writes: the
// connection as the last event told it, the last upload, the error held in
// the status, and the bytes of the last three whole seconds, whose average
// is the bit rate. Owned by the reporter's task; times are given by the
// caller, so the rules can be followed tick by tick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "internal/pkg/uploader/task/state.h"
#include "internal/pkg/format/info.h"
#include "platform/context.h"
#include "platform/time.h"

namespace vantrel::uploader {

class ReporterState {
 public:
  ReporterState(Duration error_ttl, Duration connected_window)
      : error_ttl_(error_ttl), connected_window_(connected_window) {}

  // An executor's event, arriving at `now`.
  void OnEvent(const task::State& event, Clock::time_point now);
  // One second has passed: the bytes of that second join the bit rate.
  void OnSecond();
  // The status to write at `now`; drops an error older than the lifetime.
  format::Status StatusAt(Clock::time_point now);
  // Bits per second over the last (up to) three whole seconds.
  uint32_t Bitrate() const { return bitrate_; }

 private:
  struct HeldError {
    std::string text;
    Clock::time_point at;
  };

  Duration error_ttl_;
  Duration connected_window_;
  bool connected_ = false;
  std::optional<Clock::time_point> last_upload_;
  std::optional<HeldError> error_;
  uint64_t current_bytes_ = 0;
  std::array<uint64_t, 3> ring_{};
  size_t index_ = 0;
  size_t filled_ = 0;
  uint32_t bitrate_ = 0;
};

}  // namespace vantrel::uploader
