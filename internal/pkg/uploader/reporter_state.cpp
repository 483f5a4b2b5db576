/*
 * Turns executor events into a status and a bit rate. Bytes gather in a running counter until a
 * one-second tick moves them into a three-slot ring, and a status read ranks a held error over the
 * connection, and the connection over how recent the last upload is.
 */
#include "internal/pkg/uploader/reporter_state.h"

#include <algorithm>

namespace vantrel::uploader {

void ReporterState::OnEvent(const task::State& event, Clock::time_point now) {
  connected_ = event.Connected;
  if (event.Connected && event.UploadSize > 0) {
    last_upload_ = now;
    current_bytes_ += event.UploadSize;
  }
  if (!event.Error.empty()) {
    error_ = HeldError{event.Error, now};
  } else if (!event.Connected || event.UploadSize > 0) {
    // A connected event without bytes proves nothing, so it leaves a held error alone.
    error_.reset();
  }
}

void ReporterState::OnSecond() {
  ring_[index_] = current_bytes_;
  if (filled_ < ring_.size()) ++filled_;
  uint64_t sum = 0;
  for (size_t i = 0; i < filled_; ++i) sum += ring_[i];
  // filled_ is at least 1 here.
  bitrate_ = static_cast<uint32_t>(std::min<uint64_t>(sum * 8 / filled_, UINT32_MAX));
  index_ = (index_ + 1) % ring_.size();
  current_bytes_ = 0;
}

format::Status ReporterState::StatusAt(Clock::time_point now) {
  if (error_ && now - error_->at > error_ttl_) error_.reset();
  format::Status status;
  if (error_) {
    status.Code = format::kStatusError;
    status.Error = error_->text;
  } else if (connected_) {
    bool recent = last_upload_ && now - *last_upload_ < connected_window_;
    status.Code = recent ? format::kStatusConnected : format::kStatusQuiet;
  } else {
    status.Code = format::kStatusDisconnected;
  }
  return status;
}

}  // namespace vantrel::uploader
