// The write path's entries that need the whole client: Client::Mutate, the
// records' Update and the options whose old-value loader reads through the
// client's Get.
#include <memory>

#include "pkg/entity/client.h"
#include "pkg/entity/errors.h"

namespace vantrel::entity {
namespace {

// The change set as a shared pointer that owns nothing, for one call.
template <class M>
std::shared_ptr<M> Borrow(M* m) {
  return std::shared_ptr<M>(std::shared_ptr<M>(), m);
}

// The record itself when it is shared; else a shared copy.
template <class R>
std::shared_ptr<R> Shared(R& rec) {
  if (std::shared_ptr<R> p = rec.weak_from_this().lock()) return p;
  return std::make_shared<R>(rec);
}

}  // namespace

Result<Value> Client::Mutate(const Context& ctx, Mutation& m) {
  if (auto* x = dynamic_cast<MeasurementMutation*>(&m)) return Measurement.mutate(ctx, Borrow(x));
  if (auto* x = dynamic_cast<BaseTimeMutation*>(&m)) return BaseTime.mutate(ctx, Borrow(x));
  if (auto* x = dynamic_cast<SequenceMutation*>(&m)) return Sequence.mutate(ctx, Borrow(x));
  if (auto* x = dynamic_cast<ChunkMutation*>(&m)) return Chunk.mutate(ctx, Borrow(x));
  return Fail(Errorf("{}unknown mutation type {}", kErrorPrefix, MutationTypeName(m)));
}

MeasurementUpdateOne Measurement::Update() { return MeasurementClient(config).UpdateOne(Shared(*this)); }
BaseTimeUpdateOne BaseTime::Update() { return BaseTimeClient(config).UpdateOne(Shared(*this)); }
SequenceUpdateOne Sequence::Update() { return SequenceClient(config).UpdateOne(Shared(*this)); }
ChunkUpdateOne Chunk::Update() { return ChunkClient(config).UpdateOne(Shared(*this)); }

MutationOption<MeasurementMutation> withMeasurementID(Uuid id) { return WithID<MeasurementTraits>(id); }
MutationOption<BaseTimeMutation> withBaseTimeID(int64_t id) { return WithID<BaseTimeTraits>(id); }
MutationOption<SequenceMutation> withSequenceID(Uuid id) { return WithID<SequenceTraits>(id); }
MutationOption<ChunkMutation> withChunkID(uint64_t id) { return WithID<ChunkTraits>(id); }

}  // namespace vantrel::entity
