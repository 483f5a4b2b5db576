// The write-path names of chunks: the typed change set, its options and the
// create, bulk, update, update-one, delete and delete-one builders, each a
// one-line forward into the generic core.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pkg/entity/chunk/chunk.h"
#include "pkg/entity/chunk_record.h"
#include "pkg/entity/create.h"
#include "pkg/entity/delete.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/sequence_record.h"
#include "pkg/entity/update.h"

namespace vantrel::entity {

// Binds column and edge names to C++ types. Each type must match the descriptor's, here
// sqlrt::Bytes for the chunk column, since SetFieldValue stops the process on another one.
class ChunkMutation final : public EntityMutation<ChunkTraits> {
 public:
  using EntityMutation::EntityMutation;

  void SetID(uint64_t id) { SetIDValue(id); }

  void SetChunk(sqlrt::Bytes b) { SetFieldValue(chunk::kFieldChunk, std::move(b)); }
  // Shows only what this change set holds and is empty when nothing was set; the stored bytes come
  // from OldChunk.
  std::optional<sqlrt::Bytes> Chunk() const { return FieldAs<sqlrt::Bytes>(chunk::kFieldChunk); }
  // Fails unless this is an update-one with an id and a loader, as Old requires.
  Result<sqlrt::Bytes> OldChunk(const Context& ctx) { return OldAs<sqlrt::Bytes>(ctx, chunk::kFieldChunk); }
  void ResetChunk() { ResetFieldValue(chunk::kFieldChunk); }

  // The edge leads to one row, so a second call replaces the first id.
  void SetSequenceID(Uuid id) { SetEdgeID(chunk::kEdgeSequence, id); }
  // Sets just the flag; an id set before stays readable through SequenceID. ResetSequence drops
  // both.
  void ClearSequence() { ClearEdgeFlag(chunk::kEdgeSequence); }
  bool SequenceCleared() const { return EdgeCleared(chunk::kEdgeSequence); }
  std::optional<Uuid> SequenceID() const { return EdgeIDAs<Uuid>(chunk::kEdgeSequence); }
  // Holds one id at most, because the descriptor marks the edge as unique.
  std::vector<Uuid> SequenceIDs() const { return ValuesAs<Uuid>(AddedIDs(chunk::kEdgeSequence)); }
  void ResetSequence() { ResetEdgeState(chunk::kEdgeSequence); }
};

std::shared_ptr<ChunkMutation> newChunkMutation(entity::config c, Op op,
                                                const std::vector<MutationOption<ChunkMutation>>& options = {});
MutationOption<ChunkMutation> withChunk(std::shared_ptr<entity::Chunk> node);
MutationOption<ChunkMutation> withChunkID(uint64_t id);

// The class passes itself to its base so that the inherited setters return ChunkCreate& and calls
// can be chained.
class ChunkCreate final : public CreateBuilder<ChunkCreate, ChunkTraits> {
 public:
  using CreateBuilder::CreateBuilder;

  ChunkCreate& SetChunk(sqlrt::Bytes b) { return Set(chunk::kFieldChunk, std::move(b)); }
  // The qualified call is needed: this method hides the base's SetID, and an unqualified call
  // would recurse without end.
  ChunkCreate& SetID(uint64_t id) { return CreateBuilder::SetID(id); }
  ChunkCreate& SetSequenceID(Uuid id) { return SetEdgeID(chunk::kEdgeSequence, id); }
  // Reads the id at once, so `s` must not be null and must already carry its ID.
  ChunkCreate& SetSequence(const std::shared_ptr<Sequence>& s) { return SetSequenceID(s->ID); }
};

class ChunkCreateBulk final : public CreateBulkBuilder<ChunkCreateBulk, ChunkTraits> {
 public:
  using CreateBulkBuilder::CreateBulkBuilder;
};

// The setters of both chunk update builders: the bytes of a chunk cannot be
// changed, only its sequence.
template <class Base>
class ChunkUpdateSetters : public Base {
 public:
  using Base::Base;

  // The `this->` is required because Base depends on a template parameter, so its members are not
  // found by plain lookup. The auto& passes on the reference type that the base setter returns.
  auto& SetSequenceID(Uuid id) { return this->SetEdgeID(chunk::kEdgeSequence, id); }
  // Dereferences `s` at once, so it must not be null.
  auto& SetSequence(const std::shared_ptr<Sequence>& s) { return SetSequenceID(s->ID); }
  auto& ClearSequence() { return this->ClearEdge(chunk::kEdgeSequence); }
};

// The setters sit between this class and the generic builder, which is still given ChunkUpdate as
// its final type.
class ChunkUpdate final : public ChunkUpdateSetters<UpdateBuilder<ChunkUpdate, ChunkTraits>> {
 public:
  using ChunkUpdateSetters::ChunkUpdateSetters;
};

class ChunkUpdateOne final : public ChunkUpdateSetters<UpdateOneBuilder<ChunkUpdateOne, ChunkTraits>> {
 public:
  using ChunkUpdateSetters::ChunkUpdateSetters;
};

class ChunkDelete final : public DeleteBuilder<ChunkDelete, ChunkTraits> {
 public:
  using DeleteBuilder::DeleteBuilder;
};

class ChunkDeleteOne final : public DeleteOneBuilder<ChunkDeleteOne, ChunkTraits> {
 public:
  using DeleteOneBuilder::DeleteOneBuilder;
};

// Compiled once, in chunk_client.cpp.
VANTREL_ENTITY_WRITE_TEMPLATES(extern template, Chunk);

}  // namespace vantrel::entity
