// What the query path adds to an entity's traits: the id type, the traits of
// the entity at the other end of each edge (in the record's edge order) and
// the typed group-by builder.
#pragma once

#include <tuple>
#include <type_traits>

#include "pkg/entity/basetime_record.h"
#include "pkg/entity/chunk_record.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/record.h"
#include "pkg/entity/sequence_record.h"

namespace vantrel::entity {

// The type of the entity's id: Uuid, int64_t or uint64_t.
template <class Traits>
using IdOf = typename record::MemberOf<std::decay_t<decltype(std::get<0>(Traits::kMembers))>>::type;

class MeasurementGroupBy;
class BaseTimeGroupBy;
class SequenceGroupBy;
class ChunkGroupBy;

template <class Traits>
struct QueryTraits;

template <>
struct QueryTraits<MeasurementTraits> {
  using EdgeTargets = std::tuple<BaseTimeTraits, SequenceTraits>;  // basetimes, sequences
  using GroupBy = MeasurementGroupBy;
};
template <>
struct QueryTraits<BaseTimeTraits> {
  using EdgeTargets = std::tuple<MeasurementTraits>;  // measurement
  using GroupBy = BaseTimeGroupBy;
};
template <>
struct QueryTraits<SequenceTraits> {
  using EdgeTargets = std::tuple<MeasurementTraits, ChunkTraits>;  // measurement, chunks
  using GroupBy = SequenceGroupBy;
};
template <>
struct QueryTraits<ChunkTraits> {
  using EdgeTargets = std::tuple<SequenceTraits>;  // sequence
  using GroupBy = ChunkGroupBy;
};

// The traits of the entity at the end of edge I.
template <class Traits, size_t I>
using EdgeTarget = std::tuple_element_t<I, typename QueryTraits<Traits>::EdgeTargets>;

template <class Traits>
inline constexpr size_t kEdgeCount = std::tuple_size_v<typename QueryTraits<Traits>::EdgeTargets>;

}  // namespace vantrel::entity
