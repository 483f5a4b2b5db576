/*
 * Hands out the repositories of one store directory and gives them what they share: paths, locks,
 * chunk ids and chunk writes. Open creates the directory first and then scans it for chunk files,
 * so that ids handed out later lie above those found. Sizes and sequence directories are looked up
 * on disk at the time of the call; only the chunk counter and the mutexes live in memory.
 */
#include "pkg/db/jsondb/database.h"

#include "pkg/db/blank/executer.h"
#include "pkg/db/jsondb/base_time_repository.h"
#include "pkg/db/jsondb/chunk_repository.h"
#include "pkg/db/jsondb/file_io.h"
#include "pkg/db/jsondb/json_file.h"
#include "pkg/db/jsondb/measurement_repository.h"
#include "pkg/db/jsondb/records.h"
#include "pkg/db/jsondb/sequence_repository.h"
#include "pkg/db/jsondb/transaction.h"

namespace vantrel::jsondb {

const Error kErrNotFound = Error::New("measurement not found");

// The UUID is ignored here and in the other factories that take one, because a directory holds a
// single measurement.
std::shared_ptr<model::BaseTimeRepository> Database::BaseTime(const Uuid&) {
  return std::make_shared<BaseTimeRepository>(this);
}

std::shared_ptr<model::ChunkRepository> Database::Chunk(const Uuid&) {
  return std::make_shared<ChunkRepository>(this);
}

Error Database::Close() { return {}; }

Error Database::DeleteToFitSize(const Context&, int64_t) { return {}; }

std::shared_ptr<model::Executer> Database::Executer(const Uuid&) {
  return std::make_shared<blank::Executer>();
}

std::shared_ptr<model::MeasurementRepository> Database::Measurement() {
  return std::make_shared<MeasurementRepository>(this);
}

std::shared_ptr<model::SequenceRepository> Database::Sequence(const Uuid&) {
  return std::make_shared<SequenceRepository>(this);
}

Result<std::shared_ptr<model::DatabaseTransaction>> Database::Tx(const Context&) {
  return std::make_shared<NoopTransaction>(this);
}

Error Database::Open(const Context&) {
  if (Error err = MkdirAll(DBPath, 0755)) return err;
  return InitChunkCounter();
}

Result<int64_t> Database::Size() {
  auto entries = ReadDir(DBPath);
  if (!entries) {
    if (IsNotExist(entries.error())) return 0;
    return Fail(entries.error());
  }
  // On failure file_size returns the largest uintmax_t, not 0, so a file that vanishes during the
  // scan must be turned into 0 here.
  auto file_bytes = [](const std::filesystem::path& p) -> int64_t {
    std::error_code ec;
    auto n = std::filesystem::file_size(p, ec);
    return ec ? 0 : static_cast<int64_t>(n);
  };
  int64_t total = 0;
  for (const DirEntry& e : *entries) {
    std::filesystem::path p = DBPath / e.name;
    if (!e.is_dir) {
      total += file_bytes(p);
      continue;
    }
    auto inner = ReadDir(p);
    if (!inner) continue;
    for (const DirEntry& f : *inner) {
      if (!f.is_dir) total += file_bytes(p / f.name);
    }
  }
  return total;
}

Error Database::InitChunkCounter() {
  auto entries = ReadDir(DBPath);
  if (!entries) return IsNotExist(entries.error()) ? Error() : entries.error();
  uint64_t highest = 0;
  for (const DirEntry& e : *entries) {
    if (!e.is_dir) continue;
    auto inner = ReadDir(DBPath / e.name);
    if (!inner) continue;
    for (const DirEntry& f : *inner) {
      if (f.is_dir) continue;
      // Names that yield no id are passed over. If 7 is the highest id found, the counter is
      // raised to 7 and the next id is 8.
      if (auto id = ChunkIdFromFileName(f.name)) highest = std::max(highest, *id);
    }
  }
  RaiseChunkCounter(highest);
  return {};
}

uint64_t Database::NextChunkId() { return chunk_counter_.fetch_add(1) + 1; }

void Database::RaiseChunkCounter(uint64_t id) {
  uint64_t current = chunk_counter_.load();
  // A failed exchange reloads `current`, so the loop also ends when another thread has meanwhile
  // raised the counter to `id` or more. The counter never goes down here.
  while (current < id && !chunk_counter_.compare_exchange_weak(current, id)) {
  }
}

// Only the map is guarded here; the caller locks the result. The reference stays valid while the
// map grows, since the mutex is a heap object of its own and no entry is erased.
std::mutex& Database::SequenceLock(const Uuid& sequence) {
  std::lock_guard lock(map_mu_);
  auto& slot = seq_mu_[sequence];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::filesystem::path Database::MeasurementPath() const { return DBPath / kMeasurementFile; }

// A parsed UUID, never the caller's text, picks the directory: it cannot
// leave the store. A healthy store costs one look-up of the canonical name.
std::filesystem::path Database::SequenceDir(const Uuid& sequence) const {
  std::filesystem::path canonical = DBPath / sequence.String();
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link under the canonical name counts
  // as present.
  if (std::filesystem::symlink_status(canonical, ec).type() != std::filesystem::file_type::not_found) {
    return canonical;
  }
  auto entries = ReadDir(DBPath);
  if (!entries) return canonical;
  for (const DirEntry& e : *entries) {
    if (!e.is_dir) continue;
    if (auto named = Uuid::Parse(e.name); named && *named == sequence) return DBPath / e.name;
  }
  return canonical;
}

Error Database::WriteChunk(const std::filesystem::path& path, std::string_view bytes) const {
  if (Error err = WriteFile(path, bytes, 0644, SyncWrites)) return err;
  // The directory is flushed after the file because syncing a file does not make a new directory
  // entry durable.
  if (SyncWrites) return FsyncDir(path.parent_path());
  return {};
}

}  // namespace vantrel::jsondb
