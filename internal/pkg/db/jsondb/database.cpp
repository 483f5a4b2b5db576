/*
 * Lays the edge daemon's state files over an inner JSON-file store. Measurement and sequence
 * repositories come back wrapped in adapters that hold this object, while base-time and chunk
 * repositories are the inner store's own. Chunk saves and deletes therefore reach the totals
 * through two hooks, installed on the inner store in the constructor. Each hook takes the
 * sequence's lock, loads its state, adjusts the totals and writes them back, so the lock must be
 * held from load to write. A sequence without a state file gets its totals by counting its chunk
 * files.
 */
#include "internal/pkg/db/jsondb/database.h"

#include <algorithm>
#include <limits>

#include "internal/pkg/db/jsondb/agent_transaction.h"
#include "internal/pkg/db/jsondb/meas_adapter.h"
#include "internal/pkg/db/jsondb/seq_adapter.h"
#include "internal/pkg/db/jsondb/state_records.h"
#include "pkg/db/blank/executer.h"
#include "pkg/db/jsondb/json_file.h"
#include "pkg/log/log.h"

namespace vantrel::internal::jsondb {

namespace store = vantrel::jsondb;

namespace {

// Comparing with max - b avoids the overflow that testing a + b would cause: with a two below the
// maximum and b = 5, the result is the maximum, not 2.
uint64_t AddSaturating(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// A state file may hold smaller totals than what is removed: 10 less 150 gives 0, where plain
// unsigned subtraction would wrap to a huge number.
uint64_t SubFloored(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// The payload of the error of a state file that exists but cannot be read.
struct UnreadableSeqState {};

// A chunk hook that cannot read the sequence's state file: the chunk file
// was already written or removed, so nothing is lost; the file stays as it
// is (its totals unknown, the sequence held when listed) with a warning.
// Any other failure, such as chunk files that cannot be counted, stays the
// hook's error.
Error KeepUnreadableState(const Uuid& sequence, const Error& err) {
  if (!err.Payload<UnreadableSeqState>()) return err;
  log::W(fmt::format("chunk totals of sequence {} not updated: {}", sequence, err));
  return {};
}

}  // namespace

// symlink_status doesn't follow links, so a dangling link of that name counts too. The error code
// keeps a failed lookup from throwing.
bool HasKestradState(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(dir / kStateFile, ec));
}

// The hooks capture a bare `this`, which is why the class can't be copied.
Database::Database(std::filesystem::path dir) : DBPath(std::move(dir)) {
  inner_.DBPath = DBPath;
  inner_.SyncWrites = false;
  inner_.ChunkHooks.AfterSave = [this](const Context& ctx, const Uuid& sequence, uint64_t id,
                                       int64_t size) { return AfterChunkSave(ctx, sequence, id, size); };
  inner_.ChunkHooks.AfterDelete = [this](const Context& ctx, const Uuid& sequence,
                                         const std::vector<uint64_t>& requested,
                                         int64_t removed_bytes, uint64_t removed_count) {
    return AfterChunkDelete(ctx, sequence, requested, removed_bytes, removed_count);
  };
}

std::shared_ptr<Database> NewDatabase(const std::filesystem::path& dir) {
  return std::make_shared<Database>(dir);
}

Error Database::Open(const Context& ctx) { return inner_.Open(ctx); }

Error Database::Close() { return {}; }

Result<int64_t> Database::Size() { return inner_.Size(); }

Error Database::DeleteToFitSize(const Context&, int64_t) { return {}; }

// The transaction keeps a plain pointer to this object, so the database must outlive it.
Result<std::shared_ptr<model::DatabaseTransaction>> Database::Tx(const Context& ctx) {
  auto inner = inner_.Tx(ctx);
  if (!inner) return Fail(inner.error());
  return std::make_shared<AgentTransaction>(std::move(*inner), this);
}

std::shared_ptr<model::MeasurementRepository> Database::Measurement() {
  return std::make_shared<MeasAdapter>(inner_.Measurement(), this);
}

std::shared_ptr<model::SequenceRepository> Database::Sequence(const Uuid& measurement) {
  return std::make_shared<SeqAdapter>(inner_.Sequence(measurement), this);
}

std::shared_ptr<model::BaseTimeRepository> Database::BaseTime(const Uuid& measurement) {
  return inner_.BaseTime(measurement);
}

// Unwrapped on purpose of the hooks: a save or delete through this repository still updates the
// sequence's totals.
std::shared_ptr<model::ChunkRepository> Database::Chunk(const Uuid& measurement) {
  return inner_.Chunk(measurement);
}

std::shared_ptr<model::Executer> Database::Executer(const Uuid&) {
  return std::make_shared<blank::Executer>();
}

// The map's lock covers only the lookup. The returned reference stays valid after it is released,
// because each mutex has its own heap allocation and entries are never erased; a rehash moves only
// the pointers.
std::mutex& Database::SeqStateLock(const Uuid& sequence) {
  std::lock_guard lock(seq_map_mu_);
  auto& slot = seq_state_mu_[sequence];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::filesystem::path Database::StatePath() const { return DBPath / kStateFile; }

std::filesystem::path Database::SeqStatePath(const Uuid& sequence) const {
  return inner_.SequenceDir(sequence) / kSeqStateFile;
}

Result<SeqState> Database::LoadSeqStateUnsafe(const Context& ctx, const Uuid& sequence) {
  KestradSeqStateRecord record;
  Error err = store::ReadJSON(SeqStatePath(sequence), record);
  if (!err) {
    return SeqState{
        .upload_method = record.upload_method.empty() ? schema::UploadMethod(schema::kUploadMethodAuto)
                                                      : schema::UploadMethod(record.upload_method),
        .total_chunk_size = record.total_chunk_size,
        .total_chunk_count = record.total_chunk_count,
        .from_file = true,
    };
  }
  // Only a missing file may fall through to counting. Counting after a failed read would let the
  // next write replace the unreadable file; the payload lets the hooks recognise this case.
  if (!store::IsNotExist(err)) {
    return Fail(
        Error::WithPayload(UnreadableSeqState{}, fmt::format("kestrad-seq-state {} corrupt: {}", sequence, err), err));
  }
  // No state file: the chunk files on disk are the totals. The inner lock
  // nests inside this sequence's state lock, never the other way round.
  SeqState counted{.upload_method = schema::kUploadMethodAuto};
  auto chunks = inner_.Chunk(Uuid())->List(ctx, sequence);
  if (!chunks) {
    // A sequence the inner store doesn't know counts as empty: "Auto" with zero totals.
    if (chunks.error().SameAs(store::kErrNotFound)) return counted;
    return Fail(Errorf("counting the chunks of sequence {}: {}", sequence, chunks.error()));
  }
  for (const schema::ChunkAbstract& c : *chunks) {
    counted.total_chunk_size = AddSaturating(counted.total_chunk_size, static_cast<uint64_t>(c.Size));
    ++counted.total_chunk_count;
  }
  return counted;
}

// from_file isn't stored; the file's existence makes the next load set it.
Error Database::WriteSeqStateUnsafe(const Uuid& sequence, const SeqState& state) {
  return store::WriteJSON(SeqStatePath(sequence),
                          KestradSeqStateRecord{.upload_method = state.upload_method.String(),
                                                .total_chunk_size = state.total_chunk_size,
                                                .total_chunk_count = state.total_chunk_count});
}

Error Database::AfterChunkSave(const Context& ctx, const Uuid& sequence, uint64_t, int64_t size) {
  std::lock_guard lock(SeqStateLock(sequence));
  auto state = LoadSeqStateUnsafe(ctx, sequence);
  if (!state) return KeepUnreadableState(sequence, state.error());
  // Totals counted from the files include the chunk just written.
  if (state->from_file) {
    // Clamping at 0 first keeps a negative size from turning into a huge unsigned number. With 150
    // bytes in 2 chunks on file, saving 3 bytes gives 153 in 3.
    state->total_chunk_size = AddSaturating(state->total_chunk_size, static_cast<uint64_t>(std::max<int64_t>(size, 0)));
    state->total_chunk_count = AddSaturating(state->total_chunk_count, 1);
  }
  // Also creates the file when there was none, so the next save adds to stored totals instead of
  // counting again.
  return WriteSeqStateUnsafe(sequence, *state);
}

Error Database::AfterChunkDelete(const Context& ctx, const Uuid& sequence,
                                 const std::vector<uint64_t>&, int64_t removed_bytes,
                                 uint64_t removed_count) {
  std::lock_guard lock(SeqStateLock(sequence));
  auto state = LoadSeqStateUnsafe(ctx, sequence);
  if (!state) return KeepUnreadableState(sequence, state.error());
  // Totals counted from the files no longer include the removed chunks.
  if (state->from_file) {
    // Uses what was really removed, not the ids requested: if ids 2 and 99 are asked for and only
    // a 100-byte chunk 2 exists, 1000 bytes in 10 chunks become 900 in 9.
    state->total_chunk_size =
        SubFloored(state->total_chunk_size, static_cast<uint64_t>(std::max<int64_t>(removed_bytes, 0)));
    state->total_chunk_count = SubFloored(state->total_chunk_count, removed_count);
  }
  return WriteSeqStateUnsafe(sequence, *state);
}

}  // namespace vantrel::internal::jsondb
