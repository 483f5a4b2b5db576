// What the query path reads from an entity's traits: the id type, the traits
// of the entity at the other end of each edge (Traits::EdgeTargets, in the
// record's edge order) and their number.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "pkg/entity/record.h"

namespace vantrel::entity {

// The type of the entity's id: Uuid, int64_t or uint64_t.
template <class Traits>
using IdOf = typename record::MemberOf<std::decay_t<decltype(std::get<0>(Traits::kMembers))>>::type;

// The traits of the entity at the end of edge I.
template <class Traits, size_t I>
using EdgeTarget = std::tuple_element_t<I, typename Traits::EdgeTargets>;

template <class Traits>
inline constexpr size_t kEdgeCount = std::tuple_size_v<typename Traits::EdgeTargets>;

}  // namespace vantrel::entity
