// The entities of the layer, listed once. What is done for every entity (the
// alternatives of Value, the per-entity clients of Client and Tx, the hook
// and interceptor lists, the dispatch of Client::Mutate, the table map of the
// column check, the %T names) is derived from this list; each entry is the
// per-entity package's Entity (its record, traits, enumeration types and
// descriptor).
#pragma once

#include <cstddef>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/chunk/chunk.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/sequence/sequence.h"
#include "pkg/entity/type_list.h"

namespace vantrel::entity {

using Entities = TypeList<measurement::Entity, basetime::Entity, sequence::Entity, chunk::Entity>;

inline constexpr size_t kEntityCount = Entities::kSize;

namespace type_list {
template <class E>
struct TraitsKey {
  using type = typename E::Traits;
};
template <class E>
struct RecordKey {
  using type = typename E::Record;
};
}  // namespace type_list

// The position in the list of the entity whose traits are `Traits`, whose
// record is `Record`; an entity that is not listed fails to compile.
template <class Traits>
inline constexpr size_t kEntityIndex = type_list::IndexOf<type_list::TraitsKey, Traits, Entities>::value;
template <class Record>
inline constexpr size_t kRecordIndex = type_list::IndexOf<type_list::RecordKey, Record, Entities>::value;

// The entry of the entity whose traits are `Traits`, whose record is `Record`.
template <class Traits>
using EntityOfTraits = typename type_list::At<kEntityIndex<Traits>, Entities>::type;
template <class Record>
using EntityOfRecord = typename type_list::At<kRecordIndex<Record>, Entities>::type;

// Calls f.template operator()<E>() for each entry E of the list, in order.
template <class F>
void ForEachEntity(F&& f) {
  ForEach(Entities{}, std::forward<F>(f));
}

}  // namespace vantrel::entity
