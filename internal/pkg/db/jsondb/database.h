// The state-file adapter: the JSON-file store of one export directory with the
// edge daemon's state files merged in. Measurements and sequences it returns
// carry what those files say (name, description, tag, ended and collection
// state, validation, sent flags; per sequence the upload method and chunk
// totals); updates of those fields go to the files, and the chunk hooks of
// the inner store keep each sequence's totals current. It reads the files
// anew on every call and keeps no copy.
//
//   auto db = internal::jsondb::NewDatabase(dir);
//   if (Error err = db->Open(ctx)) ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "pkg/db/jsondb/database.h"
#include "pkg/model/database.h"
#include "pkg/model/schema/schema.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::internal::jsondb {

// True when an entry named ".kestrad-state.json" (of any kind) exists in
// `dir`; false also when that cannot be examined. Without it an export
// directory is a data-only supplement.
bool HasKestradState(const std::filesystem::path& dir);

// One sequence's state: what its state file says, or, without a file,
// "Auto" and the totals of its chunk files.
struct SeqState {
  schema::UploadMethod upload_method;
  uint64_t total_chunk_size = 0;
  uint64_t total_chunk_count = 0;
  bool from_file = false;  // false: the totals were counted from the chunk files
};

class Database final : public model::Database {
 public:
  // Use NewDatabase: the inner store's hooks point at this object.
  explicit Database(std::filesystem::path dir);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path DBPath;

  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& measurement) override;
  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& measurement) override;
  Error Close() override;
  Error DeleteToFitSize(const Context& ctx, int64_t size) override;
  std::shared_ptr<model::Executer> Executer(const Uuid& measurement) override;
  std::shared_ptr<model::MeasurementRepository> Measurement() override;
  Error Open(const Context& ctx) override;
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& measurement) override;
  // The inner store's size, state files included.
  Result<int64_t> Size() override;
  // The sequence's ".kestrad-seq-state.json".
  std::filesystem::path TotalsPath(const Uuid& sequence) const override { return SeqStatePath(sequence); }
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override;

  // ---- for the adapters of this store ----

  // Guards ".kestrad-state.json".
  std::mutex& StateLock() { return meas_mu_; }
  // Guards one ".kestrad-seq-state.json"; made on first use.
  std::mutex& SeqStateLock(const Uuid& sequence);

  std::filesystem::path StatePath() const;
  std::filesystem::path SeqStatePath(const Uuid& sequence) const;

  // Reads a sequence's state; the caller holds its SeqStateLock. A missing
  // file gives "Auto" with the totals of the sequence's chunk files; an
  // unreadable one "kestrad-seq-state <uuid> corrupt: <cause>".
  Result<SeqState> LoadSeqStateUnsafe(const Context& ctx, const Uuid& sequence);
  // Writes a sequence's state file; the caller holds its SeqStateLock.
  Error WriteSeqStateUnsafe(const Uuid& sequence, const SeqState& state);

 private:
  Error AfterChunkSave(const Context& ctx, const Uuid& sequence, uint64_t id, int64_t size);
  Error AfterChunkDelete(const Context& ctx, const Uuid& sequence,
                         const std::vector<uint64_t>& requested, int64_t removed_bytes,
                         uint64_t removed_count);

  vantrel::jsondb::Database inner_;
  std::mutex meas_mu_;
  std::mutex seq_map_mu_;  // guards seq_state_mu_
  std::unordered_map<Uuid, std::unique_ptr<std::mutex>> seq_state_mu_;  // never shrinks
};

// The adapter over the JSON-file store in `dir`, with the inner store's chunk
// hooks wired to it and synced writes off. Call Open before anything else.
std::shared_ptr<Database> NewDatabase(const std::filesystem::path& dir);

}  // namespace vantrel::internal::jsondb
