/*
 * Gives the type text of the alternative that a Value holds. TypeName visits the variant and
 * NameOf chooses the text at compile time, falling back to Named for enums, whose tags carry their
 * own names. The texts use Go notation, such as float64 for double.
 */
#include "pkg/entity/value.h"

#include <type_traits>

namespace vantrel::entity {
namespace {

// Left undefined in general, so an alternative that is neither listed in NameOf nor an Enum fails
// to compile.
template <class T>
struct Named;
template <class Tag>
struct Named<Enum<Tag>> {
  static constexpr std::string_view kName = Tag::kName;
};

template <class T>
std::string_view NameOf() {
  if constexpr (std::is_same_v<T, std::monostate>) return "<nil>";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, int32_t>) return "int32";
  else if constexpr (std::is_same_v<T, int64_t>) return "int64";
  else if constexpr (std::is_same_v<T, uint32_t>) return "uint32";
  else if constexpr (std::is_same_v<T, uint64_t>) return "uint64";
  else if constexpr (std::is_same_v<T, double>) return "float64";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, sqlrt::Bytes>) return "[]uint8";
  else if constexpr (std::is_same_v<T, Uuid>) return "uuid.UUID";
  else if constexpr (std::is_same_v<T, std::optional<uint64_t>>) return "*uint64";
  else if constexpr (std::is_same_v<T, std::shared_ptr<Measurement>>) return "*entity.Measurement";
  else if constexpr (std::is_same_v<T, std::shared_ptr<BaseTime>>) return "*entity.BaseTime";
  else if constexpr (std::is_same_v<T, std::shared_ptr<Sequence>>) return "*entity.Sequence";
  else if constexpr (std::is_same_v<T, std::shared_ptr<Chunk>>) return "*entity.Chunk";
  else if constexpr (std::is_same_v<T, RowCount>) return "int";
  else return Named<T>::kName;
}

}  // namespace

// Only the type counts: a null record pointer still gives its pointer type, and "<nil>" means the
// empty alternative.
std::string TypeName(const Value& v) {
  // The visitor receives a const reference; without decay_t no comparison in NameOf would match.
  return std::visit([](const auto& x) { return std::string(NameOf<std::decay_t<decltype(x)>>()); }, v);
}

}  // namespace vantrel::entity
