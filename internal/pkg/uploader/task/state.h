// Connection and upload-size events that the executors report to the state
// reporter, and the interface through which they report them.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::task {

struct State {
  // True after an exchange the server answered with success, false after one
  // that failed without any server reply.
  bool Connected = false;
  // Bytes one chunk upload request carried; 0 for every other exchange.
  uint32_t UploadSize = 0;
  // Always empty from the executors.
  std::string Error;
};

// Receives the executors' events. Emit is called from several request
// workers and stage workers at once, so implementations must be thread-safe
// and must not block for long (the state reporter queues the events).
class StateEmitter {
 public:
  virtual ~StateEmitter() = default;
  virtual void Emit(const State& state) = 0;
};

}  // namespace vantrel::task
