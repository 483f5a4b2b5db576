// Construction, release and the retry loop of the executor.
#include "internal/pkg/uploader/task/executor.h"

#include <utility>

#include "internal/pkg/uploader/task/hook_env.h"
#include "pkg/corvane/command/failure.h"
#include "pkg/corvane/command/server_response_error.h"
#include "pkg/log/log.h"

namespace vantrel::task {

// A set passed with data_only false is dropped, so such an executor holds no reference to it.
Executor::Executor(std::shared_ptr<model::Database> db, std::shared_ptr<corvane::Client> client,
                   std::unique_ptr<api::Backoff> backoff, std::shared_ptr<task::StateEmitter> emitter,
                   bool data_only, std::shared_ptr<BaseTimeDedup> base_time_dedup)
    : DB(std::move(db)),
      StateEmitter(std::move(emitter)),
      DataOnly(data_only),
      corvane_(std::move(client)),
      backoff_(std::move(backoff)),
      baseTimeDedup_(data_only ? std::move(base_time_dedup) : nullptr) {}

std::unique_ptr<Executor> NewExecutor(std::shared_ptr<model::Database> db, std::shared_ptr<corvane::Client> client,
                                      std::unique_ptr<api::Backoff> backoff,
                                      std::shared_ptr<task::StateEmitter> emitter, bool data_only,
                                      std::shared_ptr<BaseTimeDedup> base_time_dedup) {
  return std::make_unique<Executor>(std::move(db), std::move(client), std::move(backoff), std::move(emitter),
                                    data_only, std::move(base_time_dedup));
}

// The move leaves corvane_ null and syncCommand uses it without a check, so no command may follow
// this call.
std::shared_ptr<corvane::Client> Executor::Release() { return std::move(corvane_); }

HookEnv Executor::MakeHookEnv(const Context& ctx, const schema::Measurement& m) const {
  // The mark starts empty and is shared by all copies of the environment, so what a hook's copy
  // sets can be read from the caller's.
  HookEnv env{.db = DB, .emitter = StateEmitter, .ctx = WithoutCancel(ctx), .measurement = m.UUID,
              .mark = std::make_shared<std::optional<schema::Validation>>()};
  return env;
}

void Executor::emit(const State& state) const {
  if (StateEmitter) StateEmitter->Emit(state);
}

Error Executor::SyncCommand(const Context& ctx, std::shared_ptr<command::Command> cmd) {
  // Attempt -1 is the first try; the retries then ask the back-off for 0, 1, 2 and so on.
  return syncCommand(ctx, cmd, -1);
}

Error Executor::SyncCommandWithInitialDelay(const Context& ctx, std::shared_ptr<command::Command> cmd) {
  // Starting at 0 makes the first try wait as long as a first retry would.
  return syncCommand(ctx, cmd, 0);
}

Error Executor::syncCommand(const Context& ctx, const std::shared_ptr<command::Command>& cmd, int64_t attempt) {
  while (true) {
    // Checked before each try, so a context that has already ended sends nothing.
    if (ctx.Done()) return ctx.Err();
    // With no back-off set, retries follow each other without a pause.
    if (auto delay = backoff_ ? backoff_->Get(attempt) : Duration::zero(); delay > Duration::zero()) {
      // The context ended during the wait; its error is returned, not the server's last reply.
      if (!SleepFor(ctx, delay)) return ctx.Err();
    }
    // The call does not receive ctx: a cancellation during the request is noticed before the next
    // try, and a success that arrives meanwhile still counts.
    Error err = corvane_->SyncCommand(cmd);
    const command::Failure failure = command::Classify(err);
    if (failure == command::Failure::kNone) return {};
    // A cancellation or time-out is no sign that the server is unreachable.
    if (failure == command::Failure::kOther || failure == command::Failure::kRefused) {
      emit(State{.Connected = false, .UploadSize = 0, .Error = {}});
    }
    if (failure != command::Failure::kServerReply) return err;
    const auto* reply = As<command::CorvaneServerResponseError>(err);
    // A 404 or 409 ends the loop here, while 429, 500 and 503 go on to another try.
    if (reply->StatusCode < 500 && reply->StatusCode != 429) return err;
    log::I("uploader task executor retrying command because server error occurred: status=", reply->StatusCode,
           ", error=", err.Message());
    ++attempt;
  }
}

}  // namespace vantrel::task
