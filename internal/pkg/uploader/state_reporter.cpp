#include "internal/pkg/uploader/state_reporter.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "internal/pkg/format/info.h"
#include "internal/pkg/uploader/reporter_state.h"
#include "pkg/log/log.h"

namespace vantrel::uploader {
namespace {

constexpr size_t kEventQueueSize = 20;
constexpr Duration kDefaultErrorTtl = std::chrono::minutes(5);
constexpr Duration kDefaultConnectedWindow = std::chrono::seconds(3);
constexpr Duration kSecond = std::chrono::seconds(1);

// The next tick of a ticker of `period` that was due at `due`; ticks that
// were missed are dropped, as a ticker does.
Clock::time_point NextTick(Clock::time_point due, Duration period, Clock::time_point now) {
  // Due at 10 s with a period of 1 s: at 10.2 s the next tick is 11 s, so small delays do not add
  // up; at 13.4 s it is 14.4 s.
  due += period;
  return due <= now ? now + period : due;
}

}  // namespace

// The task ends only when its queue is closed, so without this the thread's own destructor would
// wait forever.
StateReporter::~StateReporter() { Stop(); }

Error StateReporter::Start() {
  if (Path.empty()) return Error::New("info file path is not defined");
  if (UpdateInterval <= Duration::zero()) return Error::New("info file update interval must be greater than 0");
  std::filesystem::path dir = std::filesystem::path(Path).parent_path();
  // A bare file name has no parent path and means the current directory.
  if (dir.empty()) dir = ".";
  std::error_code ec;
  (void)std::filesystem::status(dir, ec);
  if (ec) return Errorf("failed to access info file directory: {}", Errorf("stat {}: {}", dir.string(), ec.message()));
  format::Status initial;
  initial.Code = format::kStatusDisconnected;
  if (Error err = format::WriteInfoFile(Path, initial, std::nullopt, Time{})) {
    return Errorf("failed to create initial info file: {}", err);
  }
  log::I("info file will be created on `", Path, "`");

  auto queue = std::make_shared<Channel<task::State>>(kEventQueueSize);
  Duration error_ttl = ErrorTTL > Duration::zero() ? ErrorTTL : kDefaultErrorTtl;
  Duration window = ConnectedWindow > Duration::zero() ? ConnectedWindow : kDefaultConnectedWindow;
  std::lock_guard lock(mu_);
  if (events) return Error::New("state reporter already started");
  events = queue;
  task_ = std::jthread([this, queue, error_ttl, window] { run(queue, error_ttl, window); });
  return {};
}

void StateReporter::Emit(const task::State& state) {
  std::shared_ptr<Channel<task::State>> queue;
  {
    std::lock_guard lock(mu_);
    queue = events;
  }
  if (queue) (void)queue->Send(Context::Background(), state);  // fails only once stopped: the event is dropped
}

void StateReporter::Stop() {
  std::shared_ptr<Channel<task::State>> queue;
  {
    std::lock_guard lock(mu_);
    // Taking the pointer out lets just one caller close the queue; a repeated Stop finds null and
    // returns.
    queue = std::move(events);
    events.reset();
  }
  if (!queue) return;
  queue->Close();
  if (task_.joinable()) task_.join();
}

void StateReporter::run(std::shared_ptr<Channel<task::State>> queue, Duration error_ttl, Duration connected_window) {
  ReporterState state(error_ttl, connected_window);
  Clock::time_point start = Clock::now();
  Clock::time_point next_update = start + UpdateInterval;
  Clock::time_point next_second = start + kSecond;
  while (true) {
    auto [wait_ctx, cancel] = WithDeadline(Context::Background(), std::min(next_update, next_second));
    auto event = queue->Recv(wait_ctx);
    cancel();
    Clock::time_point now = Clock::now();
    if (event) {
      state.OnEvent(*event, now);
    } else if (Is(event.error(), kErrChannelClosed)) {
      break;
    }
    if (now >= next_second) {
      state.OnSecond();
      next_second = NextTick(next_second, kSecond, now);
    }
    if (now >= next_update) {
      format::Status status = state.StatusAt(now);
      if (Error err = format::WriteInfoFile(Path, status, format::Metrics{.Bitrate = state.Bitrate()}, Time{})) {
        log::W("failed writing uploader info: ", err.Message());
      }
      next_update = NextTick(next_update, UpdateInterval, now);
    }
  }
  std::error_code ec;
  std::filesystem::remove(Path, ec);
  if (ec) log::W("failed removing uploader info: ", ec.message());
}

}  // namespace vantrel::uploader
