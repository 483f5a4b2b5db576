#include "pkg/entity/migrate/tables.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "pkg/entity/descriptor.h"
#include "pkg/entity/entities.h"
#include "pkg/entity/enum.h"
#include "pkg/entity/schema_registration.h"
#include "platform/fatal.h"

namespace vantrel::migrate {
namespace {

using entity::EdgeDescriptor;
using entity::EntityDescriptor;
using entity::FieldDescriptor;
using sqlrt::Column;
using sqlrt::FieldType;
using sqlrt::Table;

template <class T>
struct IsEnum : std::false_type {};
template <class Tag>
struct IsEnum<entity::Enum<Tag>> : std::true_type {};

// The SQL text of a default: false or true, a number, an enumeration's
// value quoted.
std::string DefaultSql(const entity::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          return x ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
          return std::to_string(x);
        } else if constexpr (IsEnum<T>::value) {
          std::string out = "'";
          for (char c : x.value) out += c == '\'' ? std::string("''") : std::string(1, c);
          return out + "'";
        } else {
          Fatal("entity/migrate: a default of type " + entity::TypeName(entity::Value(x)) + " has no SQL form");
        }
      },
      v);
}

// The id column: an integer id is the database's (AUTOINCREMENT), a UUID id
// the caller's (unique).
Column IdColumn(const EntityDescriptor& d) {
  Column c;
  c.name = "id";
  c.type = d.id_type;
  c.increment = d.id_type != FieldType::kUuid;
  c.unique = !c.increment;
  return c;
}

Column FieldColumn(const FieldDescriptor& f) {
  Column c;
  c.name = std::string(f.column);
  c.type = f.type;
  c.nullable = f.nullable;
  c.size = f.size;
  if (f.default_value != nullptr) c.default_sql = DefaultSql(f.default_value());
  return c;
}

// The edge of the owner `target` whose foreign key is `column`: its name
// names the foreign key.
const EdgeDescriptor& OwnerEdge(const EntityDescriptor& target, std::string_view column) {
  for (const EdgeDescriptor& e : target.edges) {
    if (e.column == column) return e;
  }
  Fatal(fmt::format("entity/migrate: {} has no edge over {}", target.type_name, column));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const Column* ColumnNamed(const Table& t, std::string_view name) {
  auto it = std::find_if(t.columns.begin(), t.columns.end(), [&](const Column& c) { return c.name == name; });
  if (it == t.columns.end()) Fatal(fmt::format("entity/migrate: no column {} in {}", name, t.name));
  return &*it;
}

// An index named after the entity and its columns, e.g.
// basetime_type_measurement_basetimes.
sqlrt::Index MakeIndex(const EntityDescriptor& d, const Table& t, std::span<const std::string_view> columns,
                       bool unique) {
  sqlrt::Index index;
  index.name = Lower(d.type_name);
  index.unique = unique;
  for (std::string_view name : columns) {
    index.name += "_" + std::string(name);
    index.columns.push_back(ColumnNamed(t, name));
  }
  return index;
}

// Built as one piece: the columns of every table first, then the keys and
// indexes that point into them and into each other's tables.
struct Definitions {
  std::deque<Table> tables;  // stable addresses
  std::map<std::string, const Table*, std::less<>> by_name;
  std::vector<const Table*> ordered;

  Definitions() {
    // A default that the registration fills in must be there first.
    entity::RegisterSchemaValues();
    std::vector<std::pair<const EntityDescriptor*, Table*>> made;
    entity::ForEachEntity([&]<class E>() {
      const EntityDescriptor& d = E::Descriptor();
      Table& t = tables.emplace_back();
      t.name = std::string(d.table);
      t.columns.push_back(IdColumn(d));
      for (const FieldDescriptor& f : d.fields) t.columns.push_back(FieldColumn(f));
      for (const EdgeDescriptor& e : d.edges) {
        if (e.table != d.table) continue;  // the column lies in the other table
        Column c;
        c.name = std::string(e.column);
        c.type = e.target_id_type;
        t.columns.push_back(std::move(c));
      }
      t.primary_key = {&t.columns[0]};
      by_name.emplace(t.name, &t);
      made.emplace_back(&d, &t);
    });
    for (auto [d, t] : made) {
      for (const entity::IndexDescriptor& i : d->indexes) t->indexes.push_back(MakeIndex(*d, *t, i.columns, i.unique));
      for (const EdgeDescriptor& e : d->edges) {
        if (e.table != d->table) continue;
        const EntityDescriptor& target = e.target();
        const Table& owner = *by_name.find(target.table)->second;
        // Deleting the owner row deletes the rows that name it.
        sqlrt::ForeignKey fk;
        fk.symbol = fmt::format("{}_{}_{}", d->table, target.table, OwnerEdge(target, e.column).name);
        fk.columns = {ColumnNamed(*t, e.column)};
        fk.ref_table = &owner;
        fk.ref_columns = {&owner.columns[0]};
        fk.on_delete = "CASCADE";
        t->foreign_keys.push_back(std::move(fk));
        t->indexes.push_back(MakeIndex(*d, *t, std::span<const std::string_view>(&e.column, 1), false));
      }
    }
    for (const auto& [name, t] : by_name) ordered.push_back(t);
  }
  Definitions(const Definitions&) = delete;
  Definitions& operator=(const Definitions&) = delete;
};

// Initialisation of a local static is thread-safe, so concurrent first callers all get the
// finished object.
const Definitions& Defs() {
  static const Definitions defs;  // built once, by the first caller
  return defs;
}

}  // namespace

const Table* TableOf(std::string_view name) {
  auto it = Defs().by_name.find(name);
  return it == Defs().by_name.end() ? nullptr : it->second;
}

const std::vector<const Table*>& Tables() { return Defs().ordered; }

}  // namespace vantrel::migrate
