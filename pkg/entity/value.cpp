/*
 * Turns the alternative a Value holds into its type text. std::visit selects the held type and
 * NameOf picks the text at compile time, passing enumerations and records on to Named. The content
 * is not read, so an empty optional still gives "*uint64" and a null record pointer its record's
 * name.
 */
#include "pkg/entity/value.h"

#include <memory>
#include <string>
#include <type_traits>

#include "pkg/entity/descriptor.h"

namespace vantrel::entity {
namespace {

// Left undefined, so an alternative with neither a branch in NameOf nor a specialization here
// stops the build.
template <class T>
struct Named;
template <class Tag>
struct Named<Enum<Tag>> {
  static std::string Name() { return std::string(Tag::kName); }
};
template <class R>
struct Named<std::shared_ptr<R>> {
  static std::string Name() { return "*entity." + std::string(EntityOfRecord<R>::Descriptor().type_name); }
};

template <class T>
std::string NameOf() {
  if constexpr (std::is_same_v<T, std::monostate>)
    return "<nil>";
  else if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_same_v<T, int32_t>)
    return "int32";
  else if constexpr (std::is_same_v<T, int64_t>)
    return "int64";
  else if constexpr (std::is_same_v<T, uint32_t>)
    return "uint32";
  else if constexpr (std::is_same_v<T, uint64_t>)
    return "uint64";
  else if constexpr (std::is_same_v<T, double>)
    return "float64";
  else if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else if constexpr (std::is_same_v<T, sqlrt::Bytes>)
    return "[]uint8";
  else if constexpr (std::is_same_v<T, Uuid>)
    return "uuid.UUID";
  else if constexpr (std::is_same_v<T, std::optional<uint64_t>>)
    return "*uint64";
  else if constexpr (std::is_same_v<T, RowCount>)
    return "int";
  else
    return Named<T>::Name();
}

}  // namespace

std::string TypeName(const Value& v) {
  // decay_t strips const and the reference, without which no is_same_v test would match.
  return std::visit([](const auto& x) { return NameOf<std::decay_t<decltype(x)>>(); }, v);
}

}  // namespace vantrel::entity
