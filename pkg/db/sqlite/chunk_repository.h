// The chunks of a SQLite store: listings in pages of 1000 ids with blob
// lengths (never the blobs), reads of blobs in request order, inserts and
// deletes by id whose totals the file's triggers keep. A sequence's chunks
// are those whose reference is the id its row holds, in whatever form.
// Every operation runs under the store lock, a whole paged listing under one
// holding of it.
#pragma once

#include <memory>
#include <vector>

#include "pkg/db/sqlite/database.h"
#include "pkg/db/sqlite/sequence_keys.h"
#include "pkg/entity/chunk_client.h"
#include "pkg/model/repository.h"

namespace vantrel::sqlite {

// Rows of one listing page.
inline constexpr int64_t kChunkPageSize = 1000;

class ChunkRepository final : public model::ChunkRepository {
 public:
  ChunkRepository(entity::ChunkClient chunk, std::shared_ptr<const SequenceKeys> keys, StoreLock mu)
      : chunk(std::move(chunk)), keys(std::move(keys)), mu(std::move(mu)) {}

  // Whichever sequence the ids belong to. Fewer rows deleted than distinct
  // ids asked for is an error ("sequence <uuid>: deleted <n> of <m> chunks").
  Error Delete(const Context& ctx, const Uuid& sequence, const std::vector<uint64_t>& ids) override;
  // One chunk per requested id, in request order; an id the sequence does
  // not hold fails with "chunk <id> not found".
  Result<std::vector<schema::Chunk>> Find(const Context& ctx, const Uuid& sequence,
                                          const std::vector<uint64_t>& ids) override;
  // Every chunk of the sequence in ascending id order with its size.
  Result<std::vector<schema::ChunkAbstract>> List(const Context& ctx, const Uuid& sequence) override;
  // The store assigns the id; the record's own is not used.
  Error Save(const Context& ctx, const Uuid& sequence, const schema::Chunk& c) override;

 private:
  entity::ChunkClient chunk;
  std::shared_ptr<const SequenceKeys> keys;
  StoreLock mu;
};

}  // namespace vantrel::sqlite
