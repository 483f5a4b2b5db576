// The chunks of a JSON-file store: one file n".pbstream" per chunk in its
// sequence's directory, holding the blob byte for byte. File access runs
// under the sequence's lock; the store's hooks run after it is released.
#pragma once

#include <vector>

#include "pkg/model/repository.h"

namespace vantrel::jsondb {

class Database;

class ChunkRepository final : public model::ChunkRepository {
 public:
  explicit ChunkRepository(Database* db) : db_(db) {}

  // Removes the files of the ids (missing ones are passed over), then calls
  // AfterDelete with what was removed. A file that exists but cannot be
  // removed fails the call; the others are still removed.
  Error Delete(const Context& ctx, const Uuid& sequence, const std::vector<uint64_t>& ids) override;
  Result<std::vector<schema::Chunk>> Find(const Context& ctx, const Uuid& sequence,
                                          const std::vector<uint64_t>& ids) override;
  // In ascending byte order of the file names (chunk 10 before chunk 2).
  Result<std::vector<schema::ChunkAbstract>> List(const Context& ctx, const Uuid& sequence) override;
  // A chunk with id 0 takes the next id of the store's counter; a chunk with
  // its own id keeps it and raises the counter to it. The sequence directory
  // must exist. Calls AfterSave once the file is written.
  Error Save(const Context& ctx, const Uuid& sequence, const schema::Chunk& chunk) override;

 private:
  Database* db_;
};

}  // namespace vantrel::jsondb
