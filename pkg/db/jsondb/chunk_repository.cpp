/*
 * Lists, reads, writes and removes the chunk files in one sequence's directory. File work runs
 * under that sequence's lock, and the directory is looked up under it too. Save settles the id
 * before it takes the lock, and both Save and Delete leave the locked block before they call a
 * hook. An error from either can therefore mean that the files did change and only the hook
 * failed.
 */
#include "pkg/db/jsondb/chunk_repository.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "pkg/db/jsondb/database.h"
#include "pkg/db/jsondb/file_io.h"
#include "pkg/db/jsondb/records.h"
#include "pkg/log/log.h"

namespace vantrel::jsondb {

Result<std::vector<schema::ChunkAbstract>> ChunkRepository::List(const Context&,
                                                                 const Uuid& sequence) {
  std::lock_guard lock(db_->SequenceLock(sequence));
  std::filesystem::path dir = db_->SequenceDir(sequence);
  auto entries = ReadDir(dir);
  if (!entries) {
    if (IsNotExist(entries.error())) return Fail(kErrNotFound);
    return Fail(entries.error());
  }
  std::vector<schema::ChunkAbstract> out;
  for (const DirEntry& e : *entries) {  // already in name order
    if (e.is_dir) continue;
    auto id = ChunkIdFromFileName(e.name);
    if (!id) continue;
    if (e.is_link) {
      // Planted in an export, it could point at any file of the user's: as
      // a link in a zip, it is passed over.
      log::W("passing over chunk file `", (dir / e.name).string(), "`: a symbolic link is never read as a chunk");
      continue;
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(dir / e.name, ec);
    // A file whose size cannot be read, for example because it went away after the directory was
    // read, is left out and the listing goes on.
    if (ec) continue;
    out.push_back({.ID = *id, .Size = static_cast<int64_t>(size)});
  }
  return out;
}

Result<std::vector<schema::Chunk>> ChunkRepository::Find(const Context&, const Uuid& sequence,
                                                         const std::vector<uint64_t>& ids) {
  std::vector<schema::Chunk> out;
  // Returns before the directory is touched, so an empty request succeeds even for a sequence that
  // has none.
  if (ids.empty()) return out;
  out.reserve(ids.size());
  std::lock_guard lock(db_->SequenceLock(sequence));
  std::filesystem::path dir = db_->SequenceDir(sequence);
  for (uint64_t id : ids) {
    auto blob = ReadFileNoLink(dir / ChunkFileName(id));
    if (!blob) {
      if (IsNotExist(blob.error())) return Fail(Errorf("chunk {} not found", id));
      return Fail(blob.error());
    }
    out.push_back({.ID = id, .Blob = std::move(*blob)});
  }
  return out;
}

Error ChunkRepository::Save(const Context& ctx, const Uuid& sequence, const schema::Chunk& chunk) {
  uint64_t id = chunk.ID;
  if (id == 0) {
    id = db_->NextChunkId();
  } else {
    // Raised before the write: after a chunk given as 40 the next chunk with id 0 gets 41, and a
    // later 20 does not lower the counter.
    db_->RaiseChunkCounter(id);
  }
  {
    std::lock_guard lock(db_->SequenceLock(sequence));
    if (Error err = db_->WriteChunk(db_->SequenceDir(sequence) / ChunkFileName(id), chunk.Blob)) {
      return err;
    }
  }
  if (db_->ChunkHooks.AfterSave) {
    return db_->ChunkHooks.AfterSave(ctx, sequence, id, static_cast<int64_t>(chunk.Blob.size()));
  }
  return {};
}

Error ChunkRepository::Delete(const Context& ctx, const Uuid& sequence,
                              const std::vector<uint64_t>& ids) {
  int64_t removed_bytes = 0;
  uint64_t removed_count = 0;
  Error remove_err;
  {
    std::lock_guard lock(db_->SequenceLock(sequence));
    std::filesystem::path dir = db_->SequenceDir(sequence);
    for (uint64_t id : ids) {
      std::filesystem::path path = dir / ChunkFileName(id);
      std::error_code ec;
      // Does not follow links, so a link whose target is gone still counts as present and is
      // itself removed.
      auto status = std::filesystem::symlink_status(path, ec);
      if (status.type() == std::filesystem::file_type::not_found) continue;
      // A directory of that name is no chunk (and listings pass over it).
      if (status.type() == std::filesystem::file_type::directory) continue;
      // Kept apart from ec: a failed size query does not stop the removal, it only leaves the
      // file's bytes out of the total.
      std::error_code size_ec;
      auto size = std::filesystem::file_size(path, size_ec);
      bool removed = std::filesystem::remove(path, ec);
      if (ec) {
        if (!remove_err) remove_err = PathError("remove", path, ec);
        continue;
      }
      if (!removed) continue;
      ++removed_count;
      if (!size_ec) removed_bytes += static_cast<int64_t>(size);
    }
  }
  Error hook_err;
  // Runs even when nothing was removed, and gets the ids as requested; only the bytes and the
  // count tell what really went.
  if (db_->ChunkHooks.AfterDelete) {
    hook_err = db_->ChunkHooks.AfterDelete(ctx, sequence, ids, removed_bytes, removed_count);
  }
  if (remove_err && hook_err) {
    return Error::Join({remove_err, hook_err},
                       remove_err.Message() + "\n" + hook_err.Message());
  }
  return remove_err ? remove_err : hook_err;
}

}  // namespace vantrel::jsondb
