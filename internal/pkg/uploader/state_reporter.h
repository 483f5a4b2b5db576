// The state reporter: it turns the executors' connection and upload-size
// events into the info file, a small JSON status (connection status, the
// last error, the bit rate of the last three seconds) that other programs
// read. Without an info-file path it does nothing: Start fails, Emit drops
// every event and Stop returns at once.
//
//   auto reporter = std::make_shared<uploader::StateReporter>();
//   reporter->Path = "/run/agent/uploader.json";
//   reporter->UpdateInterval = 1s;
//   if (Error err = reporter->Start()) log::W(...);
//   reporter->Emit({.Connected = true, .UploadSize = 4096});   // from any task
//   reporter->Stop();                                          // removes the file
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/pkg/uploader/task/state.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::uploader {

class StateReporter final : public task::StateEmitter {
 public:
  StateReporter() = default;
  ~StateReporter() override;  // stops first
  StateReporter(const StateReporter&) = delete;
  StateReporter& operator=(const StateReporter&) = delete;

  // Settings; set before Start.
  std::string Path;          // the info file; empty: no reporter
  Duration UpdateInterval{};  // period of the info-file update
  Duration ConnectedWindow{};  // "connected" for this long after the last upload; 0: 3 s
  Duration ErrorTTL{};         // an error stays in the status this long; 0: 5 minutes

  // Writes the info file as "disconnected" and starts the reporter's task.
  Error Start();
  // Queues the event for the reporter's task (waiting while 20 are queued);
  // nothing when not started. Thread-safe.
  void Emit(const task::State& state) override;
  // Ends the task, which removes the info file; later events are dropped.
  void Stop();

 private:
  void run(std::shared_ptr<Channel<task::State>> events, Duration error_ttl, Duration connected_window);

  std::mutex mu_;                                   // guards events
  std::shared_ptr<Channel<task::State>> events;     // room for 20; null unless started
  std::jthread task_;                               // the reporter's task; its end is the `done` signal
};

}  // namespace vantrel::uploader
