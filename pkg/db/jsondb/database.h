// The JSON-file store: one measurement in one directory of plain files,
// "measurement.json" with the measurement and its base times, one
// subdirectory per sequence (named by its UUID, in any form the UUID reader
// takes) with "sequence.json", and
// one file n".pbstream" per chunk holding its blob. It keeps nothing in
// memory but its locks and the chunk counter, so every call sees what is on
// disk now.
//
// Built by filling DBPath and ChunkHooks, then Open. Repositories handed out
// refer to the store, which must outlive them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pkg/db/jsondb/json_file.h"
#include "pkg/model/database.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::jsondb {

// The one error of every missing file or record of this store.
extern const Error kErrNotFound;  // "measurement not found"

// Callbacks after chunk files were written or removed; either may be empty.
// They run after the store has released its locks, so they may call back
// into the store.
struct ChunkHooks {
  // After the file of chunk `id` (of `size` bytes) was written.
  std::function<Error(const Context& ctx, const Uuid& sequence, uint64_t id, int64_t size)>
      AfterSave;
  // After a delete of the `requested` ids: `removed_count` files with
  // `removed_bytes` bytes in all were actually removed.
  std::function<Error(const Context& ctx, const Uuid& sequence,
                      const std::vector<uint64_t>& requested, int64_t removed_bytes,
                      uint64_t removed_count)>
      AfterDelete;
};

class Database final : public model::Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::filesystem::path DBPath;
  jsondb::ChunkHooks ChunkHooks;
  // Flushes every file and its directory to the disk; off unless the
  // builder sets it.
  bool SyncWrites = false;

  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& measurement) override;
  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& measurement) override;
  Error Close() override;
  Error DeleteToFitSize(const Context& ctx, int64_t size) override;
  std::shared_ptr<model::Executer> Executer(const Uuid& measurement) override;
  std::shared_ptr<model::MeasurementRepository> Measurement() override;
  // Creates the directory when missing and sets the chunk counter from the
  // chunk files found. Must come before the first chunk saved without an id.
  Error Open(const Context& ctx) override;
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& measurement) override;
  // Bytes of the files directly in the directory and directly in each of its
  // subdirectories.
  Result<int64_t> Size() override;
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override;

  // ---- for the repositories of this store ----

  // Guards "measurement.json". Taken before any sequence lock.
  std::mutex& MeasurementLock() { return meas_mu_; }
  // The lock of one sequence directory, made on first use.
  std::mutex& SequenceLock(const Uuid& sequence);

  std::filesystem::path MeasurementPath() const;
  // The directory of a sequence: the entry named by the UUID's canonical
  // text when there is one, else a directory named by another form of the
  // UUID that the UUID reader takes (upper case, say), else the canonical
  // name, for a directory still to be made.
  std::filesystem::path SequenceDir(const Uuid& sequence) const;

  // Writes a JSON file whole, synced in synced mode.
  template <JsonRecord T>
  Error WriteJSON(const std::filesystem::path& path, const T& value) const {
    return WriteFileAtomic(path, EncodeJson([&](JsonWriter& w) { value.Encode(w); }), SyncWrites);
  }
  // Writes a chunk file in place (no temporary file), synced in synced mode.
  Error WriteChunk(const std::filesystem::path& path, std::string_view bytes) const;

  // A new chunk id, above every id handed out or found.
  uint64_t NextChunkId();
  // Keeps the counter at or above `id`.
  void RaiseChunkCounter(uint64_t id);

 private:
  Error InitChunkCounter();

  std::mutex map_mu_;  // guards seq_mu_
  std::unordered_map<Uuid, std::unique_ptr<std::mutex>> seq_mu_;  // never shrinks
  std::mutex meas_mu_;
  std::atomic<uint64_t> chunk_counter_{0};
};

}  // namespace vantrel::jsondb
