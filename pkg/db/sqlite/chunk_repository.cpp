#include "pkg/db/sqlite/chunk_repository.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "pkg/entity/chunk/where.h"
#include "pkg/entity/chunk_builders.h"
#include "pkg/entity/chunk_query.h"
#include "pkg/entity/column_check.h"
#include "pkg/model/schema/chunk_scan.h"
#include "platform/sql/builder.h"
#include "platform/sql/value.h"

namespace vantrel::sqlite {

namespace {

// The chunks of the sequence: the id its row holds names the sequences row.
predicate::Chunk OfSequence(const SequenceKeys& keys, const Uuid& sequence) {
  return chunk::HasSequenceWith({[id = keys.Key(sequence)](sqlrt::Selector& s) { s.Where(sqlrt::EQ("id", id)); }});
}

}  // namespace

Result<std::vector<schema::ChunkAbstract>> ChunkRepository::List(const Context& ctx, const Uuid& sequence) {
  std::lock_guard lock(*mu);
  std::vector<schema::ChunkAbstract> out;
  uint64_t last = 0;
  for (;;) {
    std::vector<schema::ChunkAbstract> page;
    Error err = chunk.Query()
                    .Where(OfSequence(*keys, sequence))
                    .Order(entity::CheckedAsc({"id"}))
                    .Where(chunk::IDGT(last))
                    .Limit(kChunkPageSize)
                    .Modify([](sqlrt::Selector& s) {
                      s.Select({s.C("id")});
                      s.AppendSelectExprAs("LENGTH(chunk)", "size");
                    })
                    .Scan(ctx, &page);
    if (err) return Fail(err);
    if (page.empty()) break;
    last = page.back().ID;
    const bool full = static_cast<int64_t>(page.size()) >= kChunkPageSize;
    out.insert(out.end(), page.begin(), page.end());
    if (!full) break;
  }
  return out;
}

Result<std::vector<schema::Chunk>> ChunkRepository::Find(const Context& ctx, const Uuid& sequence,
                                                         const std::vector<uint64_t>& ids) {
  std::lock_guard lock(*mu);
  std::unordered_map<uint64_t, std::shared_ptr<entity::Chunk>> found;
  found.reserve(ids.size());
  // One query, or one per slice when the ids exceed a statement's variables.
  Error err = sqlrt::ForEachInList(ids, [&](const std::vector<uint64_t>& slice) -> Error {
    auto records = chunk.Query().Where(chunk::IDIn(slice), OfSequence(*keys, sequence)).All(ctx);
    if (!records) return records.error();
    for (auto& r : *records) found.emplace(r->ID, std::move(r));
    return {};
  });
  if (err) return Fail(err);
  // Blobs move into the result; only an id asked for again is copied.
  std::unordered_map<uint64_t, size_t> uses;
  for (uint64_t id : ids) ++uses[id];
  std::vector<schema::Chunk> out;
  out.reserve(ids.size());
  for (uint64_t id : ids) {
    auto it = found.find(id);
    if (it == found.end()) return Fail(Errorf("chunk {} not found", id));
    std::string& blob = it->second->Chunk;
    out.push_back(schema::Chunk{.ID = id, .Blob = --uses[id] == 0 ? std::move(blob) : blob});
  }
  return out;
}

Error ChunkRepository::Save(const Context& ctx, const Uuid& sequence, const schema::Chunk& c) {
  std::lock_guard lock(*mu);
  auto created = chunk.Create().SetChunk(sqlrt::Bytes(c.Blob)).SetSequenceID(sequence).Save(ctx);
  return created ? Error() : created.error();
}

// One statement in autocommit, one transaction; the builder splits an id
// list longer than a statement takes into statements of one transaction.
// Fewer rows deleted than ids asked for (a trigger of the file that keeps
// them, say) fail the call: the chunks that stay would be listed and sent
// again on every pass.
Error ChunkRepository::Delete(const Context& ctx, const Uuid& sequence, const std::vector<uint64_t>& ids) {
  std::lock_guard lock(*mu);
  Result<int> deleted = chunk.Delete().Where(chunk::IDIn(ids)).Exec(ctx);
  if (!deleted) return deleted.error();
  const size_t asked = std::unordered_set<uint64_t>(ids.begin(), ids.end()).size();
  if (static_cast<size_t>(*deleted) < asked) {
    return Errorf("sequence {}: deleted {} of {} chunks", sequence, *deleted, asked);
  }
  return {};
}

}  // namespace vantrel::sqlite
