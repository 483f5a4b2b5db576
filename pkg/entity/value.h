// Values of any entity-layer type together with their type: the generic
// change-set operations, mutator results and extra selected columns pass
// values in this form. TypeName gives the %T text of a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/sequence/sequence.h"
#include "platform/sql/value.h"
#include "platform/uuid.h"

namespace vantrel::entity {

class Measurement;
class BaseTime;
class Sequence;
class Chunk;

// A number of affected rows (a mutator's result for several-row writes): a
// type of its own, since int32_t and int are one type here.
struct RowCount {
  int value = 0;
  auto operator<=>(const RowCount&) const = default;
};

using Value = std::variant<std::monostate, bool, int32_t, int64_t, uint32_t, uint64_t, double, std::string,
                           sqlrt::Bytes, Uuid, basetime::Type, measurement::BaseTimeType,
                           measurement::CollectionState, measurement::Validation, sequence::UploadMethod,
                           std::optional<uint64_t>, std::shared_ptr<Measurement>, std::shared_ptr<BaseTime>,
                           std::shared_ptr<Sequence>, std::shared_ptr<Chunk>, RowCount>;

// "<nil>", "bool", "int32", "int64", "uint32", "uint64", "float64", "string",
// "[]uint8", "uuid.UUID", "basetime.Type", "measurement.BaseTimeType",
// "measurement.CollectionState", "measurement.Validation",
// "sequence.UploadMethod", "*uint64", "*entity.Measurement",
// "*entity.BaseTime", "*entity.Sequence", "*entity.Chunk", "int".
std::string TypeName(const Value& v);

namespace detail {
template <class T, size_t I = 0>
constexpr size_t ValueIndex() {
  if constexpr (I == std::variant_size_v<Value>) {
    static_assert(I != std::variant_size_v<Value>, "type is no alternative of entity::Value");
    return I;
  } else if constexpr (std::is_same_v<std::variant_alternative_t<I, Value>, T>) {
    return I;
  } else {
    return ValueIndex<T, I + 1>();
  }
}
}  // namespace detail

// The index of T among the alternatives of Value.
template <class T>
inline constexpr size_t kValueIndex = detail::ValueIndex<T>();

}  // namespace vantrel::entity
