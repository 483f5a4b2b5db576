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

#include "pkg/entity/entities.h"
#include "pkg/entity/type_list.h"
#include "platform/sql/value.h"
#include "platform/uuid.h"

namespace vantrel::entity {

// A number of affected rows (a mutator's result for several-row writes): a
// type of its own, since int32_t and int are one type here.
struct RowCount {
  int value = 0;
  auto operator<=>(const RowCount&) const = default;
};

namespace detail {
// The values of every entity: the enumeration types of its fields and its
// record, by the entity list.
template <class L>
struct EntityAlternatives;
template <class... E>
struct EntityAlternatives<TypeList<E...>> {
  using type = typename type_list::Concat<typename E::Enums..., TypeList<std::shared_ptr<typename E::Record>...>>::type;
};
template <class L>
struct VariantOf;
template <class... A>
struct VariantOf<TypeList<A...>> {
  using type = std::variant<A...>;
};
}  // namespace detail

using Value = detail::VariantOf<
    typename type_list::Concat<TypeList<std::monostate, bool, int32_t, int64_t, uint32_t, uint64_t, double, std::string,
                                        sqlrt::Bytes, Uuid, std::optional<uint64_t>, RowCount>,
                               detail::EntityAlternatives<Entities>::type>::type>::type;

// "<nil>", "bool", "int32", "int64", "uint32", "uint64", "float64", "string",
// "[]uint8", "uuid.UUID", "*uint64", "int" (a RowCount); an enumeration by
// its name ("basetime.Type"), a record by "*entity." and its type name
// ("*entity.BaseTime").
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
