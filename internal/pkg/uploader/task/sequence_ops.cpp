// The sequence steps: which sequences the server has finalised, and the
// registration of a measurement's sequences, all queued at once.
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "internal/pkg/uploader/task/executor.h"
#include "internal/pkg/uploader/task/hook_env.h"
#include "pkg/corvane/command/sequence_commands.h"
#include "pkg/log/log.h"
#include "pkg/openapi/corvane/model_measurement_sequence_groups.h"
#include "platform/channel.h"
#include "platform/go_text.h"

namespace vantrel::task {

namespace {

constexpr std::string_view kMarkedTrashedWarn = "uploader task measurement marked as trashed for ";

// Maps each sequence the server lists to whether it has a final number. A bad UUID drops only its
// own entry, and a UUID listed twice keeps the later value.
void collectSequenceFinalizations(const openapi::MeasurementSequenceGroups* reply, const Uuid& measurement,
                                  SequenceFinalizations& table) {
  for (const openapi::MeasurementSequenceGroup& item : openapi::MeasurementSequenceGroups::GetItems(reply)) {
    auto uuid = Uuid::Parse(item.Uuid);
    if (!uuid) {
      log::W("uploader task ignoring sequence with invalid UUID `", item.Uuid, "` for measurement `",
             Short(measurement), "`: ", uuid.error().Message());
      continue;
    }
    table[*uuid] = item.FinalSequenceNumber.has_value();
  }
}

// One registration's answer as the collection loop receives it.
struct registration {
  Error err;
  bool trashed = false;  // the hook marked the measurement "TRASHED"
};

}  // namespace

Result<SequenceFinalizations> Executor::GetSequenceFinalizations(const Context& ctx, schema::Measurement& m) {
  auto cmd = std::make_shared<command::ListMeasurementSequences>();
  cmd->MeasurementUUID = m.UUID;
  HookEnv env = MakeHookEnv(ctx, m);
  // Shared with the hook, which fills it on the request worker; this thread reads it only after
  // the command has returned.
  auto table = std::make_shared<SequenceFinalizations>();
  cmd->ResultHooker = [env, table](const openapi::MeasurementSequenceGroups* reply, Error err) -> Error {
    if (err) {
      if (ServerStatus(err) == 404) {
        if (Error mark_err = env.Mark(schema::kValidationTrashed)) {
          log::W(kMarkedTrashedWarn, "`", Short(env.measurement), "`: ", mark_err.Message());
          return WithStoreFailure(err, mark_err);
        }
      }
      return err;
    }
    env.Connected();
    // Starts from an empty table, so that entries left by an earlier run of this hook cannot mix
    // with the present reply.
    table->clear();
    collectSequenceFinalizations(reply, env.measurement, *table);
    return {};
  };
  Error err = SyncCommandWithInitialDelay(ctx, cmd);
  env.ApplyMark(m);
  if (err) return Fail(err);
  return std::move(*table);
}

// Queues one command per sequence without waiting, then collects exactly one answer for each.
// Every path of the first loop must therefore send one registration, or the second loop would wait
// until `ctx` ends.
Error Executor::AsyncReplaceSequences(const Context& ctx, schema::Measurement& m,
                                      const std::vector<schema::Sequence>& sequences, bool finalizing) {
  if (sequences.empty()) return {};
  // One slot per sequence: a hook never waits, also once the caller has
  // stopped collecting.
  auto results = std::make_shared<Channel<registration>>(sequences.size());
  Clock::time_point start = Clock::now();
  HookEnv env = MakeHookEnv(ctx, m);

  for (const schema::Sequence& s : sequences) {
    auto cmd = std::make_shared<command::ReplaceMeasurementSequences>();
    cmd->MeasurementUUID = m.UUID;
    cmd->SequenceUUID = s.UUID;
    // One non-zero value is enough: 0 data points with final number 5 sends both fields. With both
    // at zero, or when not finalizing, the command still goes out but leaves the two fields unset.
    if (finalizing && (s.TotalDataPoints != 0 || s.ExpectedFinalSequenceNumber != 0)) {
      cmd->ExpectedDataPoints = static_cast<int64_t>(s.TotalDataPoints);
      cmd->FinalSequenceNumber = static_cast<int64_t>(s.ExpectedFinalSequenceNumber);
      log::D("uploader task replacing sequence `", Short(s.UUID), "` to expected_data_points=", *cmd->ExpectedDataPoints,
             ", final_sequence_number=", *cmd->FinalSequenceNumber);
    } else if (finalizing) {
      log::I("uploader task leaving sequence `", Short(s.UUID),
             "` unclosed because expected_data_points and final_sequence_number are zero");
    }
    cmd->ResultHooker = [env, results](const openapi::MeasurementSequenceGroup*, Error err) -> Error {
      registration r{.err = err, .trashed = false};
      if (!err) {
        env.Connected();
      } else if (ServerStatus(err) == 404) {
        r.trashed = true;
        // Calls WriteMark and not env.Mark, because the hooks of several sequences may run at once
        // and would all write the one shared mark slot. The `trashed` field carries the mark
        // instead.
        if (Error mark_err = WriteMark(env.ctx, *env.db, env.measurement, schema::kValidationTrashed)) {
          log::W(kMarkedTrashedWarn, "`", Short(env.measurement), "`: ", mark_err.Message());
          r.err = WithStoreFailure(err, mark_err);
        }
      }
      // The error travels in the registration, so the hook itself returns none; the collection
      // loop alone judges the outcome.
      results->TrySend(std::move(r));
      return {};
    };
    // A client that takes no command runs no hook: its answer is ours.
    if (Error err = corvane_->AsyncCommand(cmd)) results->TrySend(registration{.err = err, .trashed = false});
  }

  size_t failed = 0;
  Error first;
  for (size_t i = 0; i < sequences.size(); ++i) {
    auto r = results->Recv(ctx);
    // When `ctx` ends, this returns while hooks may still be running. They hold their own
    // references to the channel and to `env`, so they can finish without this call.
    if (!r) return ctx.Err() ? ctx.Err() : r.error();
    // The record is changed here, on the calling thread, as the answers come in.
    if (r->trashed) m.Validation = schema::kValidationTrashed;
    if (r->err) {
      // First in order of arrival, which need not be the order of `sequences`. With 1 failure
      // among 3 the text below begins `sequence sync errors (1/3 failed)`.
      if (!first) first = r->err;
      ++failed;
    }
  }
  log::D(fmt::format("uploader task sequence sync meas=`{}` seqs={} elapsed={}", Short(m.UUID), sequences.size(),
                     go_text::FormatDuration(Clock::now() - start)));
  if (failed > 0) return Errorf("sequence sync errors ({}/{} failed): {}", failed, sequences.size(), first);
  return {};
}

}  // namespace vantrel::task
