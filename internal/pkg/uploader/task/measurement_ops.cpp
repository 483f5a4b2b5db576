// The measurement steps: creation, base times, name and description, end,
// completion and the refresh of a trashed measurement's validation.
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "internal/pkg/uploader/task/executor.h"
#include "internal/pkg/uploader/task/hook_env.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "pkg/corvane/command/base_time_commands.h"
#include "pkg/corvane/command/base_time_type.h"
#include "pkg/corvane/command/measurement_commands.h"
#include "pkg/corvane/command/trashed_commands.h"
#include "pkg/log/log.h"
#include "pkg/openapi/corvane/model_meas_base_time.h"
#include "pkg/openapi/corvane/model_measurement.h"
#include "pkg/openapi/corvane/model_sequence_summary.h"
#include "pkg/openapi/corvane/model_trashed_measurements.h"

namespace vantrel::task {

namespace {

// A 404 that marks the measurement "TRASHED" and stays the result; a failed
// mark is logged, after `warn_prefix`, and travels with the 404: the
// measurement would meet the same 404 on every pass.
Error TrashedOn404(const HookEnv& env, const Error& err, std::string_view warn_prefix) {
  // Mark yields an error only when the write fails. With the mark written, the original 404 falls
  // through to the return below, so the caller sees a failure either way and can't take the
  // marking for success.
  if (Error mark_err = env.Mark(schema::kValidationTrashed)) {
    log::W(warn_prefix, "`", Short(env.measurement), "`: ", mark_err.Message());
    return WithStoreFailure(err, mark_err);
  }
  return err;
}

// The replies of a creation that the hook acts on: a 404 marks "TRASHED"
// and stays the result; a 409 says the server already holds the `what`,
// which counts as success. Empty when the hook goes on as on success.
std::optional<Error> CreationFailure(const HookEnv& env, const Error& err, std::string_view what,
                                     std::string_view trashed_warn) {
  // An empty optional means "carry on" and doesn't prove that err was empty: the 409 branch below
  // gives the same answer while the hook still holds the error.
  if (!err) return std::nullopt;
  // ServerStatus is 0 for an error that is not a server reply, so a broken connection lands in the
  // default branch and is returned unchanged, as a 500 would be.
  switch (ServerStatus(err)) {
    case 404:
      return TrashedOn404(env, err, trashed_warn);
    case 409:
      log::D("uploader task ", what, " `", Short(env.measurement), "` already exists on server");
      return std::nullopt;
    default:
      return err;
  }
}

// The trailing space matters: TrashedOn404 appends the short UUID in backquotes directly after
// this text.
constexpr std::string_view kMarkedTrashedWarn = "uploader task measurement marked as trashed for ";

// The outline of the hooks of end and completion: a 404 marks, success
// records `flag`.
template <class Reply>
command::ReplyHooker<Reply> FlagHook(HookEnv env, schema::MeasurementUpdate flag, std::string info_line) {
  // The hook owns its env, flag and log line by value, so it stays usable after the function that
  // built it has returned.
  return [env = std::move(env), flag, info_line = std::move(info_line)](const Reply*, Error err) -> Error {
    if (err) {
      // Unlike CreationFailure, this gives a 409 no special meaning: it is returned like other
      // errors and the flag stays unwritten.
      if (ServerStatus(err) == 404) return TrashedOn404(env, err, kMarkedTrashedWarn);
      return err;
    }
    env.Connected();
    if (!info_line.empty()) log::I(info_line);
    // The flag goes to the store only after the server has accepted the request, and a failed
    // write becomes the hook's result.
    return env.Update(flag);
  };
}

// The server's form of base time `b` of `m`; a type the server has no
// mapping for is data of `m` that cannot be sent.
Result<command::ServerBaseTimeType> ServerTypeOf(const schema::Measurement& m, const schema::BaseTime& b) {
  // Despite its name the parser reports an unknown type through its result, and the failure below
  // adds the measurement and the base time ID to that error.
  auto type = command::MustParseBaseTimeType(b.BaseTimeType);
  if (type) return type;
  return Fail(MeasurementFailure(Errorf("measurement `{}`, base time {}: {}", Short(m.UUID), b.ID, type.error())));
}

}  // namespace

// Checks the stored data first, then sends the creation with the main base time, and lets the hook
// record the outcome. Other base times are only checked here; CreateBaseTime sends them.
Error Executor::CreateMeasurement(const Context& ctx, schema::Measurement& m) {
  log::D("uploader task creating measurement for `", Short(m.UUID), "`");
  // What the store holds cannot be sent: no retry mends that. Nothing of
  // the measurement goes to the server when one of its base times cannot.
  auto type = command::MustParseBaseTimeType(m.BaseTimeType);
  if (!type) return MeasurementFailure(Errorf("measurement `{}`: {}", Short(m.UUID), type.error()));
  const schema::BaseTime* base = m.BaseTime();
  if (!base) return MeasurementFailure(Errorf("measurement `{}` has no base time", Short(m.UUID)));
  for (const schema::BaseTime& b : m.BaseTimes) {
    // A base time already on the server needs no mapping any more, so a type that can't be mapped
    // doesn't block the creation there.
    if (b.Uploaded) continue;
    if (auto other = ServerTypeOf(m, b); !other) return other.error();
  }

  auto cmd = std::make_shared<command::CreateMeasurement>();
  cmd->MeasurementUUID = m.UUID;
  cmd->BaseTime = base->BaseTime;
  cmd->BaseTypeType = type->Type;
  cmd->BaseTimePriority = type->Priority;
  cmd->BaseTimeName = type->Name;
  cmd->Name = m.Name;
  cmd->Description = m.Description;

  // The hook receives a copy of env, but both copies share the mark slot through a shared_ptr.
  // That is how ApplyMark below sees what the hook noted.
  HookEnv env = MakeHookEnv(ctx, m);
  cmd->ResultHooker = [env, data_only = DataOnly](const openapi::Measurement*, Error err) -> Error {
    if (std::optional<Error> failed = CreationFailure(
            env, err, "measurement", "uploader task measurement creation trashed status error for measurement ")) {
      return *failed;
    }
    // After a 409 the code gets here with err still set. The test keeps the log from claiming a
    // creation, while the steps below run as on success.
    if (!err) log::I("uploader task created measurement on server: ", Short(env.measurement));
    env.Connected();
    // A data-only store is not the edge's own record: the creation goes
    // again on every pass and the server's 409 answers it.
    if (data_only) return {};
    // If this write fails although the server has the measurement, a repeated creation is answered
    // with 409, passes CreationFailure and reaches this write again.
    return env.Update(Only(&schema::MeasurementUpdate::IDUploaded, true));
  };
  Error err = SyncCommand(ctx, cmd);
  // Runs before the error is returned, because the 404 path produces a mark and an error together;
  // returning early would leave m without the mark.
  env.ApplyMark(m);
  return err;
}

Error Executor::CreateBaseTime(const Context& ctx, schema::Measurement& m, schema::BaseTime b) {
  log::D(fmt::format("uploader task creating base time for measurement {}", Short(m.UUID)));
  // The lookup needs both the measurement's UUID and the base time's ID. Without a dedup object a
  // data-only run sends the base time again and relies on the 409 branch.
  if (DataOnly && baseTimeDedup_ && baseTimeDedup_->Contains(m.UUID, b.ID)) {
    log::D(fmt::format("uploader task skipping already-created base time {} for measurement {} (data-only)", b.ID,
                       Short(m.UUID)));
    return {};
  }
  auto type = ServerTypeOf(m, b);
  if (!type) return type.error();

  auto cmd = std::make_shared<command::CreateBaseTime>();
  cmd->MeasurementUUID = m.UUID;
  cmd->BaseTime = b.BaseTime;
  cmd->BaseTimePriority = type->Priority;
  cmd->BaseTimeName = type->Name;

  HookEnv env = MakeHookEnv(ctx, m);
  // Captures the dedup handle and the ID by value, so the hook needs neither the executor nor the
  // parameter b.
  cmd->ResultHooker = [env, data_only = DataOnly, dedup = baseTimeDedup_, id = b.ID](const openapi::MeasBaseTime*,
                                                                                      Error err) -> Error {
    if (std::optional<Error> failed = CreationFailure(
            env, err, "base time", "uploader task basetime creation trashed status error for measurement ")) {
      return *failed;
    }
    env.Connected();
    log::I("uploader task created base time on server: ", Short(env.measurement));
    if (data_only) {
      // Reached on success and on 409, so both stop later sends. A 404 or another error has
      // returned above and leaves the base time unmarked, to be tried again.
      if (dedup) dedup->Mark(env.measurement, id);
      return {};
    }
    schema::BaseTimeUpdate uploaded;
    uploaded.Uploaded = true;
    // Uses env.ctx, which carries no cancellation, so a cancelled task can't lose the record of a
    // base time the server has already accepted.
    return StoreFailure(env.db->BaseTime(env.measurement)->Update(env.ctx, id, uploaded));
  };
  Error err = SyncCommand(ctx, cmd);
  env.ApplyMark(m);
  return err;
}

// Asks the server for its texts and returns true when it holds both a name and a description. The
// hook passes that answer out through a shared bool, since its own return value carries only an
// error.
Result<bool> Executor::FetchMeasurementNameAndDescriptionWithServer(const Context& ctx, schema::Measurement& m) {
  auto cmd = std::make_shared<command::GetMeasurement>();
  cmd->MeasurementUUID = m.UUID;
  HookEnv env = MakeHookEnv(ctx, m);
  auto already_set = std::make_shared<bool>(false);
  // Copies the record's texts into the hook for the comparison, so it doesn't refer to m.
  cmd->ResultHooker = [env, already_set, name = m.Name, description = m.Description](
                          const openapi::Measurement* reply, Error err) -> Error {
    if (err) {
      // The mark is the outcome: the caller goes on and meets the 404 again.
      if (ServerStatus(err) == 404) return env.Mark(schema::kValidationTrashed);
      return err;
    }
    env.Connected();
    const std::string& server_name = openapi::Measurement::GetName(reply);
    const std::string& server_description = openapi::Measurement::GetDescription(reply);
    // True only if both sides have a name, that is, when an upload of the local one is being
    // skipped. The two texts needn't be equal.
    bool name_set = !server_name.empty() && !name.empty();
    bool description_set = !server_description.empty() && !description.empty();
    if (name_set) {
      log::I(fmt::format("uploader task skipping upload of measurement name `{}` to `{}` on server, because it is "
                         "already set as `{}`",
                         name, Short(env.measurement), server_name));
    }
    if (description_set) {
      log::I(fmt::format("uploader task skipping upload of measurement description `{}` to `{}` on server, because "
                         "it is already set as `{}`",
                         description, Short(env.measurement), server_description));
    }
    // Texts the server already holds are the user's: they are never
    // replaced, even where this record has none.
    *already_set = !server_name.empty() && !server_description.empty();
    // The flag needs both texts on both sides. With "Run 1" and "note" on the server but an empty
    // local description, description_set is false and the flag stays unwritten, though already_set
    // is true.
    if (name_set && description_set) return env.Update(Only(&schema::MeasurementUpdate::NameAndDescriptionUploaded, true));
    return {};
  };
  Error err = SyncCommand(ctx, cmd);
  env.ApplyMark(m);
  if (err) return Fail(err);
  // Still false when the hook met a 404 and wrote the mark, because it returned before assigning
  // the slot.
  return *already_set;
}

// Sends name and description together, as they are in m, and a single flag records both as
// uploaded.
Error Executor::ReplaceMeasurement(const Context& ctx, schema::Measurement& m) {
  log::D(fmt::format("uploader task replacing measurement for {}", Short(m.UUID)));
  auto cmd = std::make_shared<command::UpdateMeasurement>();
  cmd->MeasurementUUID = m.UUID;
  cmd->Name = m.Name;
  cmd->Description = m.Description;
  HookEnv env = MakeHookEnv(ctx, m);
  // This hook takes no reply object, just the error; a 404 marks the measurement and other errors
  // pass through without touching the store.
  cmd->ResultHooker = [env](Error err) -> Error {
    if (err) {
      if (ServerStatus(err) == 404) {
        return TrashedOn404(env, err, "uploader task measurement replacement trashed status error for measurement ");
      }
      return err;
    }
    env.Connected();
    log::I("uploader task updated measurement on server: ", Short(env.measurement));
    return env.Update(Only(&schema::MeasurementUpdate::NameAndDescriptionUploaded, true));
  };
  Error err = SyncCommand(ctx, cmd);
  env.ApplyMark(m);
  return err;
}

Error Executor::EndMeasurement(const Context& ctx, schema::Measurement& m) {
  log::D("uploader task ending measurement for `", Short(m.UUID), "`");
  auto cmd = std::make_shared<command::EndMeasurement>();
  cmd->MeasurementUUID = m.UUID;
  HookEnv env = MakeHookEnv(ctx, m);
  cmd->ResultHooker = FlagHook<openapi::SequenceSummary>(
      env, Only(&schema::MeasurementUpdate::EndedUploaded, true),
      "uploader task ending measurement on server: " + Short(m.UUID));
  Error err = SyncCommand(ctx, cmd);
  env.ApplyMark(m);
  return err;
}

Error Executor::CompleteMeasurement(const Context& ctx, schema::Measurement& m) {
  auto cmd = std::make_shared<command::CompleteMeasurement>();
  cmd->MeasurementUUID = m.UUID;
  HookEnv env = MakeHookEnv(ctx, m);
  // The empty text makes FlagHook skip its info line, so a completion is recorded without being
  // logged here.
  cmd->ResultHooker =
      FlagHook<openapi::Measurement>(env, Only(&schema::MeasurementUpdate::CompletedUploaded, true), std::string());
  Error err = SyncCommand(ctx, cmd);
  env.ApplyMark(m);
  return err;
}

// Works in two requests whose order matters: the trash is ruled out first, so that a 404 on the
// later get can be read as removed rather than trashed.
Error Executor::StoreMeasurementValidationValidOrRemoved(const Context& ctx, schema::Measurement& m) {
  HookEnv env = MakeHookEnv(ctx, m);
  // Captures nothing, so both hooks can copy it. It only logs; each hook still returns the error
  // to the caller.
  auto ignoring = [](const HookEnv& e, const Error& err) {
    log::D("uploader task ignoring validation update on measurement `", Short(e.measurement), "`: ", err.Message());
  };

  auto list = std::make_shared<command::ListTrashedMeasurements>();
  list->MeasurementUUIDs = {m.UUID};
  list->Limit = 0;
  auto in_trash = std::make_shared<bool>(false);
  list->ResultHooker = [env, in_trash, ignoring](const openapi::TrashedMeasurements* reply, Error err) -> Error {
    if (err) {
      ignoring(env, err);
      return err;
    }
    env.Connected();
    *in_trash = !openapi::TrashedMeasurements::GetItems(reply).empty();
    return {};
  };
  // No ApplyMark is needed on this path or the next, since the list hook never sets a mark.
  if (Error err = SyncCommand(ctx, list)) return err;
  // A measurement still in the trash keeps its stored validation, and the get is not sent.
  if (*in_trash) return {};

  auto get = std::make_shared<command::GetMeasurement>();
  get->MeasurementUUID = m.UUID;
  get->ResultHooker = [env, ignoring](const openapi::Measurement*, Error err) -> Error {
    if (err) {
      int64_t status = ServerStatus(err);
      if (status == 404) {
        // Goes through Mark rather than Update so that the caller's m also learns of the removal
        // from ApplyMark.
        if (Error mark_err = env.Mark(schema::kValidationRemoved)) {
          log::W("uploader task failed marking measurement `", Short(env.measurement), " as removed`: ",
                 mark_err.Message());
          return WithStoreFailure(err, mark_err);
        }
      } else if (status != 0) {
        ignoring(env, err);
      }
      return err;
    }
    env.Connected();
    // The info line below follows only a successful write, so the log doesn't report a validation
    // the store failed to take.
    if (Error write_err = env.Update(Only(&schema::MeasurementUpdate::Validation, schema::kValidationValid))) {
      return write_err;
    }
    log::I("uploader task marking measurement `", Short(env.measurement), "` as valid");
    return {};
  };
  Error err = SyncCommand(ctx, get);
  env.ApplyMark(m);
  return err;
}

}  // namespace vantrel::task
