// The JSON form of a record: each field under its schema name, left out when
// false, zero, empty or absent (UUIDs always written, bytes as base64), then
// the loaded edges under "edges", each edge left out when empty or absent.
// The configuration, the foreign key and the extra values have no JSON form.
// Edges form a tree (eager loading never links a child back to its owner).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pkg/entity/record.h"
#include "platform/json_writer.h"

namespace vantrel::entity {

namespace record {

std::string Base64(std::string_view bytes);

template <class M>
bool Empty(const M& m) {
  if constexpr (std::is_same_v<M, Uuid>) {
    return false;
  } else if constexpr (std::is_same_v<M, bool>) {
    return !m;
  } else if constexpr (std::is_integral_v<M>) {
    return m == 0;
  } else if constexpr (IsEnum<M>::value) {
    return m.value.empty();
  } else if constexpr (std::is_same_v<M, std::optional<uint64_t>>) {
    return !m.has_value();
  } else {  // text, bytes
    return m.empty();
  }
}

template <class M>
void WriteMember(JsonWriter& w, const M& m) {
  if constexpr (std::is_same_v<M, Uuid>) {
    w.String(m.String());
  } else if constexpr (std::is_same_v<M, bool>) {
    w.Bool(m);
  } else if constexpr (std::is_same_v<M, uint32_t> || std::is_same_v<M, uint64_t>) {
    w.Uint(m);
  } else if constexpr (std::is_same_v<M, int64_t>) {
    w.Int(m);
  } else if constexpr (IsEnum<M>::value) {
    w.String(m.value);
  } else if constexpr (std::is_same_v<M, std::optional<uint64_t>>) {
    w.Uint(*m);
  } else if constexpr (std::is_same_v<M, sqlrt::Bytes>) {
    w.String(Base64(m));
  } else {
    w.String(m);
  }
}

}  // namespace record

template <class R>
void WriteRecordJson(JsonWriter& w, const R& rec) {
  using Traits = typename R::traits_type;
  const EntityDescriptor& d = Traits::Descriptor();
  w.BeginObject();
  for (size_t i = 0; i < d.columns.size(); ++i) {
    record::WithBinding<Traits>(i, [&](auto member) -> bool {
      using M = typename record::MemberOf<decltype(member)>::type;
      if constexpr (!std::is_same_v<M, std::optional<Uuid>>) {  // the foreign key has no JSON form
        if (!record::Empty(rec.*member)) {
          w.Key(record::FieldName<Traits>(i));
          record::WriteMember(w, rec.*member);
        }
      }
      return true;
    });
  }
  w.Key("edges");
  w.BeginObject();
  size_t e = 0;
  std::apply(
      [&](auto... edge) {
        auto one = [&](auto member) {
          const auto& value = rec.Edges.*member;
          const std::string_view name = d.edges[e++].name;
          if constexpr (requires { value.empty(); }) {
            if (value.empty()) return;
            w.Key(name);
            w.BeginArray();
            for (const auto& r : value) {
              if (r) {
                WriteRecordJson(w, *r);
              } else {
                w.Null();
              }
            }
            w.EndArray();
          } else {
            if (!value) return;
            w.Key(name);
            WriteRecordJson(w, *value);
          }
        };
        (one(edge), ...);
      },
      Traits::kEdgeMembers);
  w.EndObject();
  w.EndObject();
}

// The compact JSON text of the record.
template <class R>
std::string RecordJson(const R& rec) {
  JsonWriter w;
  WriteRecordJson(w, rec);
  return w.Take();
}

}  // namespace vantrel::entity
