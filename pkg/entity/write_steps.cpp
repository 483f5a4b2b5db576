#include "pkg/entity/write_steps.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "pkg/entity/enum.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/record.h"
#include "pkg/entity/tx_driver.h"
#include "pkg/entity/type_name.h"
#include "platform/fatal.h"
#include "platform/go_text.h"
#include "platform/sql/errors.h"

namespace vantrel::entity::write {
namespace {

std::vector<sqlrt::Arg> ArgsOf(const std::vector<Value>& values) {
  std::vector<sqlrt::Arg> out;
  out.reserve(values.size());
  for (const Value& v : values) out.push_back(ArgOf(v));
  return out;
}

// An unset set and an empty one both give an empty list. A set keeps its values sorted and unique,
// so ids added as 7, 3, 7 are bound as 3, 7.
std::vector<Value> ListOf(const std::optional<std::set<Value>>& s) {
  if (!s) return {};
  return {s->begin(), s->end()};
}

// With no targets the spec names the edge but no ids; UpdateSpecOf uses that form to clear the
// whole edge rather than chosen rows.
sqlrt::EdgeSpec EdgeSpecOf(const EdgeDescriptor& e, const std::vector<Value>& targets) {
  sqlrt::EdgeSpec spec;
  spec.rel = e.rel;
  spec.inverse = e.inverse;
  spec.table = std::string(e.table);
  spec.columns = {std::string(e.column)};
  spec.target.nodes = ArgsOf(targets);
  spec.target.id_spec = sqlrt::IdSpec{.column = "id", .type = e.target_id_type, .value = {}};
  return spec;
}

sqlrt::IdSpec IdSpecOf(const EntityDescriptor& d, const std::optional<Value>& id) {
  return sqlrt::IdSpec{.column = "id", .type = d.id_type, .value = id ? ArgOf(*id) : sqlrt::Arg()};
}

std::string Qualified(const EntityDescriptor& d, std::string_view name) {
  return fmt::format("\"{}.{}\"", d.type_name, name);
}

Error Validate(const EntityDescriptor& d, const FieldDescriptor& f, const Value& v) {
  if (f.validator == nullptr) return {};
  Error err = f.validator(v);
  if (!err) return {};
  return NewValidationError(std::string(f.name),
                            Errorf("{}validator failed for field {}: {}", kErrorPrefix, Qualified(d, f.name), err));
}

}  // namespace

sqlrt::Arg ArgOf(const Value& v) {
  return std::visit(
      [](const auto& x) -> sqlrt::Arg {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                      std::is_same_v<T, uint64_t> || std::is_same_v<T, double> ||
                      std::is_same_v<T, std::string> || std::is_same_v<T, sqlrt::Bytes> ||
                      std::is_same_v<T, Uuid>) {
          return x;
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
          return static_cast<int64_t>(x);
        } else if constexpr (std::is_same_v<T, std::optional<uint64_t>>) {
          return x ? sqlrt::Arg(*x) : sqlrt::Arg();
        } else if constexpr (record::IsEnum<T>::value) {
          return x.value;
        } else {
          // Left over are the record pointers and RowCount, which no column can hold, so passing
          // one ends the process.
          Fatal(fmt::format("entity: a {} is no column value", TypeNameOf<T>()));
        }
      },
      v);
}

// Either integer id type takes signed and unsigned integers alike and converts them by cast, which
// keeps the 64 bits: int64 -1 read for a uint64 id becomes 18446744073709551615.
Result<Value> IdFromArg(const EntityDescriptor& d, const sqlrt::Arg& a) {
  switch (d.id_type) {
    case sqlrt::FieldType::kInt64:
      if (const auto* i = std::get_if<int64_t>(&a)) return Value(*i);
      if (const auto* u = std::get_if<uint64_t>(&a)) return Value(static_cast<int64_t>(*u));
      break;
    case sqlrt::FieldType::kUint64:
      if (const auto* i = std::get_if<int64_t>(&a)) return Value(static_cast<uint64_t>(*i));
      if (const auto* u = std::get_if<uint64_t>(&a)) return Value(*u);
      break;
    default:
      if (const auto* u = std::get_if<Uuid>(&a)) return Value(*u);
      if (const auto* s = std::get_if<std::string>(&a)) {
        Result<Uuid> parsed = Uuid::Parse(*s);
        if (!parsed) return Fail(parsed.error());
        return Value(*parsed);
      }
      break;
  }
  // Indexed by the position of the alternative held in the Arg, so the names must stay in the
  // order of Arg's alternatives.
  static constexpr std::string_view kArgNames[] = {"<nil>", "bool", "int64", "uint64", "float64", "string", "[]uint8", "uuid.UUID"};
  return Fail(Errorf("unable to scan type {} into {}", kArgNames[a.index()],
                     d.id_type == sqlrt::FieldType::kUuid ? "UUID" : "an integer id"));
}

// The zero value must be of the same alternative, because variants holding different alternatives
// are never equal: a uint64 0 would not match an int64 0.
bool IsZeroID(const Value& id) { return id == ZeroValue(id.index()); }

Error CheckCreate(const ChangeSet& m) {
  const EntityDescriptor& d = m.Descriptor();
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDescriptor& f = d.fields[i];
    const std::optional<Value>& v = m.FieldAt(i).value;
    if (!v) {
      if (f.optional) continue;
      return NewValidationError(std::string(f.name),
                                Errorf("{}missing required field {}", kErrorPrefix, Qualified(d, f.name)));
    }
    if (Error err = Validate(d, f, *v)) return err;
  }
  for (size_t i = 0; i < d.edges.size(); ++i) {
    const EdgeDescriptor& e = d.edges[i];
    if (!e.required) continue;
    const ChangeSet::EdgeState& s = m.EdgeAt(i);
    // An edge to one row keeps its target in id, an edge to many rows in added; an added set that
    // exists but is empty still counts as missing.
    const bool set = e.unique ? s.id.has_value() : (s.added && !s.added->empty());
    if (!set) {
      return NewValidationError(std::string(e.name),
                                Errorf("{}missing required edge {}", kErrorPrefix, Qualified(d, e.name)));
    }
  }
  return {};
}

Error CheckUpdate(const ChangeSet& m) {
  const EntityDescriptor& d = m.Descriptor();
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const std::optional<Value>& v = m.FieldAt(i).value;
    if (!v) continue;
    if (Error err = Validate(d, d.fields[i], *v)) return err;
  }
  for (size_t i = 0; i < d.edges.size(); ++i) {
    const EdgeDescriptor& e = d.edges[i];
    const ChangeSet::EdgeState& s = m.EdgeAt(i);
    if (e.unique && e.required && s.cleared && s.id) {
      return Errorf("{}clearing a required unique edge {}", kErrorPrefix, Qualified(d, e.name));
    }
  }
  return {};
}

Error MissingID(const EntityDescriptor& d) {
  return NewValidationError("id", Errorf("{}missing {} for update", kErrorPrefix, Qualified(d, "id")));
}

Result<std::vector<std::string>> ReadBackColumns(const EntityDescriptor& d, const std::vector<std::string>& selected) {
  if (selected.empty()) return std::vector<std::string>(d.columns.begin(), d.columns.end());
  std::vector<std::string> columns{"id"};
  for (const std::string& name : selected) {
    if (!ValidColumn(d, name)) {
      return Fail(NewValidationError(name, Errorf("{}invalid field {} for query", kErrorPrefix, go_text::Quote(name))));
    }
    if (name != "id") columns.push_back(name);
  }
  return columns;
}

sqlrt::Predicate PredicateOf(const std::vector<ChangeSet::Predicate>& predicates) {
  if (predicates.empty()) return nullptr;
  // The list is captured by copy, so the filter stays valid after the caller changes or drops its
  // vector. For the same reason DeleteRows must build a new filter each time it swaps the id list.
  return [predicates](sqlrt::Selector& s) {
    for (const ChangeSet::Predicate& p : predicates) p(s);
  };
}

sqlrt::CreateSpec CreateSpecOf(const ChangeSet& m) {
  const EntityDescriptor& d = m.Descriptor();
  sqlrt::CreateSpec spec;
  spec.table = std::string(d.table);
  spec.id = IdSpecOf(d, m.IDValue());
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const std::optional<Value>& v = m.FieldAt(i).value;
    // A field without a value gets no entry at all, which differs from binding NULL: a field that
    // holds an absent optional does get an entry, with NULL.
    if (!v) continue;
    const FieldDescriptor& f = d.fields[i];
    spec.fields.push_back(sqlrt::FieldSpec{.column = std::string(f.column), .type = f.type, .value = ArgOf(*v)});
  }
  for (size_t i = 0; i < d.edges.size(); ++i) {
    const EdgeDescriptor& e = d.edges[i];
    const ChangeSet::EdgeState& s = m.EdgeAt(i);
    if (e.unique) {
      if (s.id) spec.edges.push_back(EdgeSpecOf(e, {*s.id}));
    } else if (s.added && !s.added->empty()) {
      spec.edges.push_back(EdgeSpecOf(e, ListOf(s.added)));
    }
  }
  return spec;
}

sqlrt::UpdateSpec UpdateSpecOf(const ChangeSet& m) {
  const EntityDescriptor& d = m.Descriptor();
  sqlrt::UpdateSpec spec;
  spec.node.table = std::string(d.table);
  spec.node.columns.assign(d.columns.begin(), d.columns.end());
  spec.node.id = IdSpecOf(d, m.IDValue());
  spec.predicate = PredicateOf(m.Predicates());
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDescriptor& f = d.fields[i];
    const ChangeSet::FieldState& s = m.FieldAt(i);
    const std::string column(f.column);
    if (s.value) spec.fields.set.push_back(sqlrt::FieldSpec{.column = column, .type = f.type, .value = ArgOf(*s.value)});
    if (s.added) spec.fields.add.push_back(sqlrt::FieldSpec{.column = column, .type = f.type, .value = ArgOf(*s.added)});
    if (s.cleared && f.nullable) spec.fields.clear.push_back(sqlrt::FieldSpec{.column = column, .type = f.type, .value = {}});
  }
  for (size_t i = 0; i < d.edges.size(); ++i) {
    const EdgeDescriptor& e = d.edges[i];
    const ChangeSet::EdgeState& s = m.EdgeAt(i);
    if (e.unique) {
      if (s.cleared) spec.edges.clear.push_back(EdgeSpecOf(e, {}));
      if (s.id) spec.edges.add.push_back(EdgeSpecOf(e, {*s.id}));
      continue;
    }
    // A full clear wins over the removed ids. With cleared, removed {3} and added {5}, the spec
    // gets one clear without ids and an add of 5; without cleared, it gets a clear listing 3 and
    // the same add.
    if (s.cleared) {
      spec.edges.clear.push_back(EdgeSpecOf(e, {}));
    } else if (s.removed && !s.removed->empty()) {
      spec.edges.clear.push_back(EdgeSpecOf(e, ListOf(s.removed)));
    }
    if (s.added && !s.added->empty()) spec.edges.add.push_back(EdgeSpecOf(e, ListOf(s.added)));
  }
  return spec;
}

Result<int> DeleteRows(const Context& ctx, const std::shared_ptr<sqlrt::Driver>& driver, const ChangeSet& m) {
  const EntityDescriptor& d = m.Descriptor();
  std::vector<ChangeSet::Predicate> predicates = m.Predicates();
  sqlrt::DeleteSpec spec;
  spec.node.table = std::string(d.table);
  spec.node.id = IdSpecOf(d, std::nullopt);
  // The first id list that one statement cannot carry is split; the other
  // filters go with every piece.
  auto oversized = std::find_if(predicates.begin(), predicates.end(), [](const ChangeSet::Predicate& p) {
    const auto* in = p.target<predicate::InFilter>();
    return in != nullptr && in->values.size() > sqlrt::kMaxInList;
  });
  if (oversized == predicates.end()) {
    spec.predicate = PredicateOf(predicates);
    return sqlrt::DeleteNodes(ctx, *driver, spec);
  }
  const predicate::InFilter list = *oversized->target<predicate::InFilter>();
  Result<std::shared_ptr<txDriver>> tx = newTx(ctx, driver);
  if (!tx) return Fail(tx.error());
  int deleted = 0;
  Error err = sqlrt::ForEachInList(list.values, [&](std::vector<sqlrt::Arg> piece) -> Error {
    *oversized = predicate::InFilter{list.column, std::move(piece)};
    spec.predicate = PredicateOf(predicates);
    Result<int> n = sqlrt::DeleteNodes(ctx, **tx, spec);
    if (!n) return n.error();
    deleted += *n;
    return {};
  });
  if (err) {
    (void)(*tx)->tx->Rollback();
    return Fail(err);
  }
  if (Error commit = (*tx)->tx->Commit()) return Fail(commit);
  return deleted;
}

// The constraint error is given both the message and err itself; the not-found error is built from
// the label alone, so the runtime's text does not reach the caller there.
Error MapError(const Error& err, const EntityDescriptor& d) {
  if (sqlrt::IsConstraintError(err)) return NewConstraintError(err.Message(), err);
  if (sqlrt::IsNotFound(err)) return NewNotFoundError(std::string(d.label));
  return err;
}

}  // namespace vantrel::entity::write
