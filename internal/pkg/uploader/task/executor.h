// The task executor: one pooled client object bound to the store for one
// stage worker's job. Each operation performs one step of a measurement's
// upload as one server command (one per sequence for the registrations) and
// keeps the store in step with the server's answer through the command's
// result hook, which runs on the client's request worker: uploaded flags,
// validation marks and the deletion of chunks the server took.
//
//   auto ex = task::NewExecutor(db, client, std::move(backoff), emitter, data_only, dedup);
//   if (Error err = ex->CreateMeasurement(ctx, m)) ...
//   auto prepared = ex->PrepareBatch(ctx, m, s, ids);            // may run on another task
//   task::UploadOutcome up = ex->UploadPrepared(ctx, m, s, ids, prepared->Body);
//   std::shared_ptr<corvane::Client> c = ex->Release();           // back to the pool
//
// Commands that the caller waits for are retried without limit, after the
// back-off, while the server answers 5xx or 429; the sequence registrations
// are sent once. What the store fails to read or write, in the operations and
// in their hooks, comes back marked as a store failure (store_failure.h),
// and so does stored data that cannot be sent (a base-time type without a
// server mapping, a chunk that does not decode). Store writes that follow a server reply run to their end
// even when the operation's context is cancelled, so that a batch the server
// confirmed is never sent again after a resume.
//
// Operations take the pass's measurement record and may change its
// Validation when they mark it (after the command has returned, on the
// calling task); they read nothing else from it that a hook could change.
// The prepare operations only read the record, so one executor may prepare
// the next batch on one task while it uploads the current one on another;
// every other operation is for one task at a time (the back-off is not
// shared).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "internal/pkg/uploader/task/base_time_dedup.h"
#include "internal/pkg/uploader/task/state.h"
#include "internal/pkg/uploader/task/stats.h"
#include "pkg/api/backoff.h"
#include "pkg/corvane/client.h"
#include "pkg/corvane/command/command.h"
#include "pkg/model/database.h"
#include "pkg/model/schema/schema.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::task {

struct HookEnv;
struct preparedProtoChunks;  // the legacy form's decoded chunks

// The body of a batch in one of the two upload forms: the gzip stream of
// PrepareBatch (shared, so that a retry sends the same bytes without a copy)
// or the decoded chunks of PrepareProtoChunks.
using StreamBody = std::shared_ptr<const std::string>;
using ProtoChunksBody = std::shared_ptr<preparedProtoChunks>;
using BatchBody = std::variant<StreamBody, ProtoChunksBody>;

// A batch read from the store and encoded for its upload form.
struct Prepared {
  BatchBody Body;
  PrepareStats Stats;
};

// The outcome of one batch upload; the statistics come back also with an
// error (zero where nothing was measured).
struct UploadOutcome {
  UploadStats Stats;
  Error Err;
};

// Sequence UUID -> whether the server has finalised that sequence.
using SequenceFinalizations = std::unordered_map<Uuid, bool>;

class Executor {
 public:
  Executor(std::shared_ptr<model::Database> db, std::shared_ptr<corvane::Client> client,
           std::unique_ptr<api::Backoff> backoff, std::shared_ptr<task::StateEmitter> emitter,
           bool data_only, std::shared_ptr<BaseTimeDedup> base_time_dedup);
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // The store being uploaded (shared with the engine).
  const std::shared_ptr<model::Database> DB;
  // Receiver of the connection and upload-size events; may be null.
  const std::shared_ptr<task::StateEmitter> StateEmitter;
  // The store is a data-only export: creations are not recorded.
  const bool DataOnly;

  // Creates the measurement under its own UUID with its own base time
  // ("measurement `%.8s` has no base time" when it has none; nothing is
  // sent). 409 counts as success. Records IDUploaded unless DataOnly.
  Error CreateMeasurement(const Context& ctx, schema::Measurement& m);
  // Adds base time `b` of `m`. 409 counts as success. Records its Uploaded
  // flag, or with DataOnly remembers it in the shared set and skips it,
  // without a request, the next time.
  Error CreateBaseTime(const Context& ctx, schema::Measurement& m, schema::BaseTime b);
  // Reads the measurement back. True when the server already holds a name
  // and a description: the caller must not send ReplaceMeasurement. When `m`
  // has both too, NameAndDescriptionUploaded is recorded.
  Result<bool> FetchMeasurementNameAndDescriptionWithServer(const Context& ctx, schema::Measurement& m);
  // Sends name and description; records NameAndDescriptionUploaded.
  Error ReplaceMeasurement(const Context& ctx, schema::Measurement& m);
  // Ends the measurement on the server; records EndedUploaded.
  Error EndMeasurement(const Context& ctx, schema::Measurement& m);
  // Completes the measurement on the server; records CompletedUploaded.
  Error CompleteMeasurement(const Context& ctx, schema::Measurement& m);
  // For a measurement marked "TRASHED": when the server neither lists it in
  // its trash nor has lost it, stores "VALID"; when it is gone, "REMOVED"
  // (and the 404 error is the result). The record keeps its validation
  // unless it is marked "REMOVED".
  Error StoreMeasurementValidationValidOrRemoved(const Context& ctx, schema::Measurement& m);

  // Which sequences the server holds for `m`, and whether each is finalised
  // (its group carries a final sequence number). The first try waits a
  // random time below the back-off's base.
  Result<SequenceFinalizations> GetSequenceFinalizations(const Context& ctx, schema::Measurement& m);
  // Registers every sequence (with its totals when `finalizing` and they are
  // not both 0), all queued at once and each sent once, without retry.
  // "sequence sync errors (%d/%d failed): %w" when some failed.
  Error AsyncReplaceSequences(const Context& ctx, schema::Measurement& m,
                              const std::vector<schema::Sequence>& sequences, bool finalizing);

  // Stream form: reads the chunks `ids` of `s` and compresses them into one
  // gzip member of length-prefixed blobs.
  Result<Prepared> PrepareBatch(const Context& ctx, const schema::Measurement& m, const schema::Sequence& s,
                                const std::vector<uint64_t>& ids);
  // Stream form: uploads a body of PrepareBatch; deletes the chunks once the
  // server took them. A 400 or 404 marks the measurement ("BROKEN",
  // "TRASHED") and keeps the chunks; the batch then counts as failed.
  UploadOutcome UploadPrecompressedBatch(const Context& ctx, schema::Measurement& m, const schema::Sequence& s,
                                         const std::vector<uint64_t>& ids, const StreamBody& body);
  // Legacy form: reads and decodes the chunks `ids` of `s`.
  Result<Prepared> PrepareProtoChunks(const Context& ctx, const schema::Measurement& m, const schema::Sequence& s,
                                      const std::vector<uint64_t>& ids);
  // Legacy form: uploads a body of PrepareProtoChunks, which it uses up;
  // deletes the chunks once the server took them (409 included). 400 and 404
  // as in the stream form.
  UploadOutcome UploadProtoChunks(const Context& ctx, schema::Measurement& m, const schema::Sequence& s,
                                  const std::vector<uint64_t>& ids, const ProtoChunksBody& body);
  // Uploads a prepared body in the form it was prepared for.
  UploadOutcome UploadPrepared(const Context& ctx, schema::Measurement& m, const schema::Sequence& s,
                               const std::vector<uint64_t>& ids, const BatchBody& body);

  // The retry loop for any command: the first try goes at once, respectively
  // after a random delay below the back-off's base.
  Error SyncCommand(const Context& ctx, std::shared_ptr<command::Command> cmd);
  Error SyncCommandWithInitialDelay(const Context& ctx, std::shared_ptr<command::Command> cmd);

  // Hands the client back (for the pool); the executor is unusable afterwards.
  std::shared_ptr<corvane::Client> Release();

 private:
  Error syncCommand(const Context& ctx, const std::shared_ptr<command::Command>& cmd, int64_t attempt);
  void emit(const State& state) const;
  // The hook environment of an operation on `m` under `ctx`.
  HookEnv MakeHookEnv(const Context& ctx, const schema::Measurement& m) const;

  std::shared_ptr<corvane::Client> corvane_;  // borrowed from the pool
  std::unique_ptr<api::Backoff> backoff_;
  std::shared_ptr<BaseTimeDedup> baseTimeDedup_;  // null unless DataOnly
};

std::unique_ptr<Executor> NewExecutor(std::shared_ptr<model::Database> db, std::shared_ptr<corvane::Client> client,
                                      std::unique_ptr<api::Backoff> backoff,
                                      std::shared_ptr<task::StateEmitter> emitter, bool data_only,
                                      std::shared_ptr<BaseTimeDedup> base_time_dedup);

// Marks `m` "TRASHED", "REMOVED" or "BROKEN": sets its Validation (also when
// the write then fails), writes it to the store and logs the mark.
Error Handle404AsTrashed(const Context& ctx, model::Database& db, schema::Measurement& m);
Error Handle404AsRemoved(const Context& ctx, model::Database& db, schema::Measurement& m);
Error Handle400AsBroken(const Context& ctx, model::Database& db, schema::Measurement& m);

}  // namespace vantrel::task
