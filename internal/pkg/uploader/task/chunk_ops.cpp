// The two upload forms of a chunk batch: prepare (read and encode) and
// upload, whose hook deletes the chunks once the server took them.
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/pkg/uploader/task/executor.h"
#include "internal/pkg/uploader/task/gzip_stream.h"
#include "internal/pkg/uploader/task/hook_env.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "pkg/corvane/command/chunk_commands.h"
#include "pkg/log/log.h"
#include "pkg/protos/agent/pb.h"

namespace vantrel::task {

// The prepared batch of the legacy form.
struct preparedProtoChunks {
  // Moved into the command by UploadProtoChunks, so one body serves a single upload call.
  std::vector<pb::StoreDataChunk> storeDataChunks;
  // Kept apart from the chunks because the conflict log still needs the numbers after the chunks
  // have moved away.
  std::vector<uint32_t> sequenceNumbers;  // of each chunk, same order
};

namespace {

std::string SequenceNumbersText(const std::vector<uint32_t>& numbers) {
  // The numbers 7 and 8 give "[7 8]"; an empty list gives "[]".
  return fmt::format("[{}]", fmt::join(numbers, " "));
}

// What the upload hook leaves for the caller.
struct UploadSlot {
  // Stays zero when the hook returns before it reaches the deletion.
  Duration db_delete{};
};

// The part both chunk hooks share. A 400 or 404 marks the measurement and
// the batch fails: its chunks stay and it adds no progress. A mark that
// cannot be written is the result instead. Success deletes the batch.
Error ChunkHookResult(const HookEnv& env, const std::shared_ptr<UploadSlot>& slot, const Uuid& sequence,
                      const std::vector<uint64_t>& ids, uint32_t size, const Error& err) {
  if (err) {
    int64_t status = ServerStatus(err);
    if (status == 400 || status == 404) {
      // Other statuses, such as 503, set no mark: their error goes back to the retry loop as it
      // is.
      if (Error mark_err = env.Mark(status == 400 ? schema::kValidationBroken : schema::kValidationTrashed)) {
        return mark_err;
      }
    }
    return err;
  }
  // Comes before the deletion, so the progress is reported even when the store then fails to
  // delete.
  env.Connected(size);
  Clock::time_point start = Clock::now();
  Error del = env.db->Chunk(env.measurement)->Delete(env.ctx, sequence, ids);
  // Written inside the hook and read by the upload method once SyncCommand has returned. It is set
  // before the result is looked at, so a failed deletion is timed too.
  slot->db_delete = Clock::now() - start;
  return StoreFailure(del);
}

// Reads the chunks `ids` of `s` for one batch; the read's time is DBRead.
Result<std::vector<schema::Chunk>> ReadBatch(const Context& ctx, model::Database& db, const schema::Measurement& m,
                                             const schema::Sequence& s, const std::vector<uint64_t>& ids,
                                             PrepareStats& stats) {
  Clock::time_point start = Clock::now();
  auto chunks = db.Chunk(m.UUID)->Find(ctx, s.UUID, ids);
  stats.DBRead = Clock::now() - start;
  if (!chunks) return Fail(StoreFailure(chunks.error()));
  return chunks;
}

}  // namespace

Result<Prepared> Executor::PrepareBatch(const Context& ctx, const schema::Measurement& m, const schema::Sequence& s,
                                        const std::vector<uint64_t>& ids) {
  Prepared p;
  auto chunks = ReadBatch(ctx, *DB, m, s, ids, p.Stats);
  if (!chunks) return Fail(chunks.error());

  Clock::time_point start = Clock::now();
  GzipChunkStream stream;
  for (const schema::Chunk& c : *chunks) {
    // Each blob counts with the 4 bytes of its length prefix: blobs of 100 and 50 bytes give 104 +
    // 54 = 158.
    p.Stats.RawBytes += static_cast<int64_t>(c.Blob.size()) + 4;
    // An encoding error goes back as it is, without the store-failure mark that ReadBatch puts on
    // a failed read.
    if (Error err = stream.Add(c.Blob)) return Fail(err);
  }
  // The blobs are in the stream by now; dropping them here keeps them from sitting in memory
  // beside the finished body.
  chunks->clear();
  auto body = std::move(stream).Finish();
  if (!body) return Fail(body.error());
  p.Stats.Encode = Clock::now() - start;
  p.Stats.EncodedBytes = static_cast<int64_t>(body->size());
  p.Body = std::make_shared<const std::string>(std::move(*body));
  return p;
}

UploadOutcome Executor::UploadPrecompressedBatch(const Context& ctx, schema::Measurement& m,
                                                 const schema::Sequence& s, const std::vector<uint64_t>& ids,
                                                 const StreamBody& body) {
  auto cmd = std::make_shared<command::UploadPrecompressedGzipPbStream>();
  cmd->MeasurementUUID = m.UUID.String();
  cmd->SequenceUUID = s.UUID.String();
  cmd->CompressedData = body;
  HookEnv env = MakeHookEnv(ctx, m);
  auto slot = std::make_shared<UploadSlot>();
  // The hook holds copies, not references to this frame. Its copy of env shares the mark cell with
  // the local env, which is how a mark set in the hook becomes visible to ApplyMark below.
  cmd->ResultHooker = [env, slot, sequence = s.UUID, ids](uint32_t size, Error err) -> Error {
    return ChunkHookResult(env, slot, sequence, ids, size, err);
  };
  Error err = SyncCommand(ctx, cmd);
  // Needed after success and failure alike: the hook leaves the mark in the shared cell, and only
  // this call carries it into the caller's record.
  env.ApplyMark(m);
  return UploadOutcome{.Stats = {.HTTP = cmd->HTTPElapsed, .DBDelete = slot->db_delete}, .Err = err};
}

Result<Prepared> Executor::PrepareProtoChunks(const Context& ctx, const schema::Measurement& m,
                                              const schema::Sequence& s, const std::vector<uint64_t>& ids) {
  Prepared p;
  auto chunks = ReadBatch(ctx, *DB, m, s, ids, p.Stats);
  if (!chunks) return Fail(chunks.error());

  Clock::time_point start = Clock::now();
  auto prepared = std::make_shared<preparedProtoChunks>();
  prepared->storeDataChunks.reserve(chunks->size());
  prepared->sequenceNumbers.reserve(chunks->size());
  for (schema::Chunk& c : *chunks) {
    auto decoded = pb::Decode<pb::StoreDataChunk>(c.Blob);
    if (!decoded) {
      return Fail(MeasurementFailure(
          Errorf("measurement `{}`: chunk {} of sequence {}: {}", Short(m.UUID), c.ID, s.UUID, decoded.error())));
    }
    p.Stats.RawBytes += static_cast<int64_t>(c.Blob.size());
    std::string().swap(c.Blob);  // the decoded copy replaces it
    prepared->sequenceNumbers.push_back(decoded->sequence_number());
    prepared->storeDataChunks.push_back(std::move(*decoded));
  }
  p.Stats.Encode = Clock::now() - start;
  p.Stats.EncodedBytes = p.Stats.RawBytes;
  if (log::Enabled(log::LogLevel::Trace)) {
    log::T("uploading chunk sequence numbers: ", SequenceNumbersText(prepared->sequenceNumbers));
  }
  p.Body = std::move(prepared);
  return p;
}

UploadOutcome Executor::UploadProtoChunks(const Context& ctx, schema::Measurement& m, const schema::Sequence& s,
                                          const std::vector<uint64_t>& ids, const ProtoChunksBody& body) {
  auto cmd = std::make_shared<command::CreateMeasurementChunks>();
  cmd->MeasurementUuid = m.UUID.String();
  cmd->SequenceUuid = s.UUID.String();
  // The command owns the decoded chunks from here on (also for its
  // retries): the batch is not held twice while it is sent.
  cmd->Chunks = std::move(body->storeDataChunks);
  HookEnv env = MakeHookEnv(ctx, m);
  auto slot = std::make_shared<UploadSlot>();
  // Holding the body keeps the sequence numbers alive for the log; its chunk list has already been
  // moved into the command.
  cmd->ResultHooker = [env, slot, sequence = s.UUID, ids, numbers = body](uint32_t size, Error err) -> Error {
    // In this form a 409 is turned into success before the shared part runs, so the chunks are
    // deleted and count as progress. The stream form keeps its chunks on a 409.
    if (ServerStatus(err) == 409) {
      log::I(fmt::format("uploader task permanently skip uploading chunk {} for measurement `{}`. because corvane "
                         "Server response 409",
                         SequenceNumbersText(numbers->sequenceNumbers), Short(env.measurement)));
      err = Error();
    }
    return ChunkHookResult(env, slot, sequence, ids, size, err);
  };
  Error err = SyncCommand(ctx, cmd);
  env.ApplyMark(m);
  if (err) return UploadOutcome{.Stats = {}, .Err = err};
  return UploadOutcome{.Stats = {.HTTP = cmd->HTTPElapsed, .DBDelete = slot->db_delete}, .Err = {}};
}

UploadOutcome Executor::UploadPrepared(const Context& ctx, schema::Measurement& m, const schema::Sequence& s,
                                       const std::vector<uint64_t>& ids, const BatchBody& body) {
  // One overload for each alternative of BatchBody: a new form without its own overload fails to
  // compile at the visit. The references are valid because the object lives only for that call.
  struct Form {
    Executor& ex;
    const Context& ctx;
    schema::Measurement& m;
    const schema::Sequence& s;
    const std::vector<uint64_t>& ids;
    UploadOutcome operator()(const StreamBody& b) const { return ex.UploadPrecompressedBatch(ctx, m, s, ids, b); }
    UploadOutcome operator()(const ProtoChunksBody& b) const { return ex.UploadProtoChunks(ctx, m, s, ids, b); }
  };
  return std::visit(Form{*this, ctx, m, s, ids}, body);
}

}  // namespace vantrel::task
