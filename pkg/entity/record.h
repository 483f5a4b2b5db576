// The generic core of the entity records, written once over an entity's
// traits: the scan holders of a row, the copy of a scanned row into a record,
// extra selected values, the text form, the release from a transaction and
// the edge accessors.
//
// Traits name the record type, its descriptor and its column bindings
// (kMembers: member pointers for "id", the field columns in table order, then
// the foreign-key column). A member's type gives its holder: integers and
// optional<uint64_t> a NullInt64, bool a NullBool, text and enums a
// NullString, Uuid a UuidHolder, optional<Uuid> a NullUuid, Bytes a
// BytesHolder; any other column name gets an AnyHolder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "pkg/entity/descriptor.h"
#include "pkg/entity/enum.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/tx_driver.h"
#include "pkg/entity/value.h"
#include "platform/error.h"
#include "platform/fatal.h"
#include "platform/sql/scan.h"
#include "platform/sql/value.h"
#include "platform/uuid.h"

namespace vantrel::entity {

// The values of selected columns that are no field of a record.
using SelectValues = std::map<std::string, sqlrt::ScanHolder, std::less<>>;

namespace record {

template <class T>
struct IsEnum : std::false_type {};
template <class Tag>
struct IsEnum<Enum<Tag>> : std::true_type {};

// The holder that scans a member of type M.
template <class M>
auto HolderFor() {
  if constexpr (std::is_same_v<M, int64_t> || std::is_same_v<M, uint64_t> || std::is_same_v<M, uint32_t> ||
                std::is_same_v<M, std::optional<uint64_t>>) {
    return sqlrt::NullInt64{};
  } else if constexpr (std::is_same_v<M, bool>) {
    return sqlrt::NullBool{};
  } else if constexpr (std::is_same_v<M, std::string> || IsEnum<M>::value) {
    return sqlrt::NullString{};
  } else if constexpr (std::is_same_v<M, Uuid>) {
    return sqlrt::UuidHolder{};
  } else if constexpr (std::is_same_v<M, std::optional<Uuid>>) {
    return sqlrt::NullUuid{};
  } else {
    static_assert(std::is_same_v<M, sqlrt::Bytes>, "no holder for this member type");
    return sqlrt::BytesHolder{};
  }
}
template <class M>
using Holder = decltype(HolderFor<M>());

// Copies a filled holder into the member. An integer id takes the holder's
// value even for NULL (0); every other nullable column leaves the member as
// it was for NULL. Unsigned members take the 64 bits as unsigned, uint32_t
// members their low 32 bits.
template <class M>
void Take(M& member, Holder<M>& h, bool is_id) {
  if constexpr (std::is_same_v<M, int64_t> || std::is_same_v<M, uint64_t> || std::is_same_v<M, uint32_t>) {
    if (h.valid) {
      member = static_cast<M>(h.value);
    } else if (is_id) {
      member = 0;
    }
  } else if constexpr (std::is_same_v<M, std::optional<uint64_t>>) {
    if (h.valid) member = static_cast<uint64_t>(h.value);
  } else if constexpr (std::is_same_v<M, bool>) {
    if (h.valid) member = h.value;
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (h.valid) member = std::move(h.value);
  } else if constexpr (IsEnum<M>::value) {
    if (h.valid) member.value = std::move(h.value);
  } else if constexpr (std::is_same_v<M, std::optional<Uuid>>) {
    if (h.value) member = *h.value;
  } else {  // Uuid, Bytes: always copied (a NULL blob gives empty bytes)
    member = std::move(h.value);
  }
}

// The text of a member in the record's text form; an absent optional gives
// no text at all.
template <class M>
std::optional<std::string> Text(const M& m) {
  if constexpr (std::is_same_v<M, bool>) {
    return std::string(m ? "true" : "false");
  } else if constexpr (std::is_same_v<M, std::string>) {
    return m;
  } else if constexpr (IsEnum<M>::value) {
    return m.value;
  } else if constexpr (std::is_same_v<M, Uuid>) {
    return m.String();
  } else if constexpr (std::is_same_v<M, sqlrt::Bytes>) {
    std::string out = "[";
    for (size_t i = 0; i < m.size(); ++i) {
      if (i > 0) out += ' ';
      out += fmt::format("{}", static_cast<unsigned>(static_cast<unsigned char>(m[i])));
    }
    return out + "]";
  } else if constexpr (std::is_same_v<M, std::optional<uint64_t>>) {
    if (!m) return std::nullopt;
    return fmt::format("{}", *m);
  } else if constexpr (std::is_same_v<M, std::optional<Uuid>>) {
    if (!m) return std::nullopt;
    return m->String();
  } else {
    return fmt::format("{}", m);
  }
}

// The Value a holder kept under an extra column: NULL gives no value.
Value HolderValue(const sqlrt::ScanHolder& h);

template <class Traits>
inline constexpr size_t kBindings = std::tuple_size_v<std::decay_t<decltype(Traits::kMembers)>>;

// The binding of a column name: its position in kMembers, or -1.
template <class Traits>
int BindingOf(std::string_view column) {
  const EntityDescriptor& d = Traits::Descriptor();
  for (size_t i = 0; i < d.columns.size(); ++i) {
    if (d.columns[i] == column) return static_cast<int>(i);
  }
  for (size_t i = 0; i < d.foreign_keys.size(); ++i) {
    if (d.foreign_keys[i] == column) return static_cast<int>(d.columns.size() + i);
  }
  return -1;
}

// The schema name of binding i: "id", a field's name, or the foreign-key column.
template <class Traits>
std::string_view FieldName(size_t i) {
  const EntityDescriptor& d = Traits::Descriptor();
  if (i == 0) return "id";
  if (i < d.columns.size()) return d.fields[i - 1].name;
  return d.foreign_keys[i - d.columns.size()];
}

// Calls f(member pointer) for binding i.
template <class Traits, class F, size_t... I>
decltype(auto) WithBinding(size_t i, F&& f, std::index_sequence<I...>) {
  using R = std::invoke_result_t<F, std::tuple_element_t<0, std::decay_t<decltype(Traits::kMembers)>>>;
  R result{};
  ((I == i ? (void)(result = f(std::get<I>(Traits::kMembers))) : (void)0), ...);
  return result;
}
template <class Traits, class F>
decltype(auto) WithBinding(size_t i, F&& f) {
  return WithBinding<Traits>(i, std::forward<F>(f), std::make_index_sequence<kBindings<Traits>>{});
}

template <class P>
struct MemberOf;
template <class R, class M>
struct MemberOf<M R::*> {
  using type = M;
};

}  // namespace record

// One fresh holder per column name, chosen by the name; never fails.
template <class Traits>
Result<std::vector<sqlrt::ScanHolder>> ScanValues(const std::vector<std::string>& columns) {
  std::vector<sqlrt::ScanHolder> values;
  values.reserve(columns.size());
  for (const std::string& c : columns) {
    const int b = record::BindingOf<Traits>(c);
    if (b < 0) {
      values.emplace_back(sqlrt::AnyHolder{});
      continue;
    }
    values.push_back(record::WithBinding<Traits>(static_cast<size_t>(b), [](auto member) {
      using M = typename record::MemberOf<decltype(member)>::type;
      return sqlrt::ScanHolder(record::Holder<M>{});
    }));
  }
  return values;
}

// Copies one scanned row into the record: "mismatch number of scan values:
// %d != %d" (values, columns) when values are missing (surplus values are
// ignored); "unexpected type %T for field %s" for a holder of another kind
// than the column's, the fields of earlier columns staying set; an unknown
// column's holder is kept in selectValues.
template <class Traits>
Error AssignValues(typename Traits::Record& rec, const std::vector<std::string>& columns,
                   std::vector<sqlrt::ScanHolder>& values) {
  if (values.size() < columns.size()) {
    return Errorf("mismatch number of scan values: {} != {}", values.size(), columns.size());
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    const int b = record::BindingOf<Traits>(columns[i]);
    if (b < 0) {
      rec.selectValues.insert_or_assign(columns[i], std::move(values[i]));
      continue;
    }
    Error err = record::WithBinding<Traits>(static_cast<size_t>(b), [&](auto member) -> Error {
      using M = typename record::MemberOf<decltype(member)>::type;
      auto* h = std::get_if<record::Holder<M>>(&values[i]);
      if (h == nullptr) {
        return Errorf("unexpected type {} for field {}", sqlrt::TypeName(values[i]),
                      record::FieldName<Traits>(static_cast<size_t>(b)));
      }
      record::Take(rec.*member, *h, b == 0);
      return {};
    });
    if (err) return err;
  }
  return {};
}

// The value kept for an extra selected column, unwrapped from its holder (a
// NULL gives no value); "%s value was not selected" for any other name.
template <class Traits>
Result<Value> SelectedValue(const typename Traits::Record& rec, std::string_view name) {
  auto it = rec.selectValues.find(name);
  if (it == rec.selectValues.end()) return Fail(Errorf("{} value was not selected", name));
  return record::HolderValue(it->second);
}

// "<Type>(id=1, field=value, ...)": the id and the fields in column order
// (not the foreign key), separated by ", "; an absent optional field writes
// nothing between its separators.
template <class Traits>
std::string RecordString(const typename Traits::Record& rec) {
  const EntityDescriptor& d = Traits::Descriptor();
  std::string out = std::string(d.type_name) + "(";
  for (size_t i = 0; i < d.columns.size(); ++i) {
    if (i > 0) out += ", ";
    std::optional<std::string> text =
        record::WithBinding<Traits>(i, [&](auto member) { return record::Text(rec.*member); });
    if (text) out += fmt::format("{}={}", record::FieldName<Traits>(i), *text);
  }
  return out + ")";
}

// Switches the record from a transaction's driver to the driver under it;
// any other driver stops the process ("entity: <Type> is not a transactional
// entity").
template <class Traits>
void UnwrapRecord(typename Traits::Record& rec) {
  auto tx = std::dynamic_pointer_cast<txDriver>(rec.config.driver);
  if (!tx) Fatal(fmt::format("{}{} is not a transactional entity", kErrorPrefix, Traits::Descriptor().type_name));
  rec.config.driver = tx->drv;
}

// A one-record edge: the reference when set; else not found (with the
// target's label) when the edge was loaded; else not loaded.
template <class R>
Result<std::shared_ptr<R>> OneEdgeOrErr(const std::shared_ptr<R>& ref, bool loaded, std::string_view label,
                                        std::string_view edge) {
  if (ref) return ref;
  if (loaded) return Fail(NewNotFoundError(std::string(label)));
  return Fail(NewNotLoadedError(std::string(edge)));
}

// A list edge: the list (possibly empty) when loaded, else not loaded.
template <class R>
Result<std::vector<std::shared_ptr<R>>> ManyEdgeOrErr(const std::vector<std::shared_ptr<R>>& list, bool loaded,
                                                      std::string_view edge) {
  if (loaded) return list;
  return Fail(NewNotLoadedError(std::string(edge)));
}

// The record itself when a shared pointer holds it; else a shared copy.
template <class R>
std::shared_ptr<R> SharedOrCopy(R& rec) {
  if (std::shared_ptr<R> p = rec.weak_from_this().lock()) return p;
  return std::make_shared<R>(rec);
}

// The operations every record has, over its traits; the record type derives
// from it (records are shared through std::shared_ptr, and the edge queries
// and Update may keep a reference to the record they start from).
template <class Self, class Traits>
class RecordOps : public std::enable_shared_from_this<Self> {
 public:
  using traits_type = Traits;

  // One fresh holder per column name; never fails.
  Result<std::vector<sqlrt::ScanHolder>> scanValues(const std::vector<std::string>& columns) const {
    return ScanValues<Traits>(columns);
  }
  // Copies one scanned row into the record.
  Error assignValues(const std::vector<std::string>& columns, std::vector<sqlrt::ScanHolder>& values) {
    return AssignValues<Traits>(self(), columns, values);
  }
  // The value of a selected column that is no field.
  Result<entity::Value> Value(std::string_view name) const { return SelectedValue<Traits>(self(), name); }
  // Releases the record from the finished transaction that produced it.
  Self& Unwrap() {
    UnwrapRecord<Traits>(self());
    return self();
  }
  std::string String() const { return RecordString<Traits>(self()); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
};

}  // namespace vantrel::entity
