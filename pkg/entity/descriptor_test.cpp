// The three places that describe a table agree: the hand-written schema, the
// descriptor that drives the core (with the record bindings) and the table
// definition that the migration creates.
#include "pkg/entity/descriptor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/basetime_record.h"
#include "pkg/entity/chunk_record.h"
#include "pkg/entity/entities.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/migrate/tables.h"
#include "pkg/entity/schema/schema.h"
#include "pkg/entity/schema_registration.h"
#include "pkg/entity/sequence_record.h"

namespace vantrel::entity {
namespace {

// The fixture is empty because the compared data is reached through static functions and templates
// of the type parameter; a new entity is covered by adding its traits to the list below.
template <class Traits>
class DescriptorTest : public ::testing::Test {};
using AllEntities = ::testing::Types<BaseTimeTraits, ChunkTraits, MeasurementTraits, SequenceTraits>;
TYPED_TEST_SUITE(DescriptorTest, AllEntities);

TYPED_TEST(DescriptorTest, SchemaDescriptorAndTableAgree) {
  using Schema = typename EntityOfTraits<TypeParam>::Schema;
  // Registration comes first because the loop below calls the default of fields that have a
  // register_default and compares the result with the schema's value.
  RegisterSchemaValues();
  const EntityDescriptor& d = TypeParam::Descriptor();
  // An ASSERT, since the next line dereferences the pointer.
  ASSERT_NE(migrate::TableOf(d.table), nullptr);
  const sqlrt::Table& table = *migrate::TableOf(d.table);
  std::vector<schema::Field> fields = Schema::Fields();
  // The descriptor keeps the id outside its field list, so a schema that declares its own id has
  // that entry dropped. After this, index i means the same field on both sides.
  if (!fields.empty() && fields[0].name == "id") fields.erase(fields.begin());

  EXPECT_EQ(table.name, d.table);
  ASSERT_EQ(fields.size(), d.fields.size());
  ASSERT_EQ(d.columns.size(), d.fields.size() + 1);
  // The table holds the id, then the fields, then the foreign keys. With three fields and one
  // foreign key, the descriptor has 4 columns and the table 5. These sizes are asserted because
  // the loops below index by them.
  ASSERT_EQ(table.columns.size(), d.columns.size() + d.foreign_keys.size());
  // The record binds every column and foreign key.
  EXPECT_EQ(record::kBindings<TypeParam>, d.columns.size() + d.foreign_keys.size());
  EXPECT_EQ(d.columns[0], "id");
  EXPECT_EQ(table.columns[0].name, "id");
  EXPECT_EQ(table.columns[0].type, d.id_type);
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDescriptor& f = d.fields[i];
    // Column 0 is the id, so field i sits at column i + 1.
    const sqlrt::Column& c = table.columns[i + 1];
    SCOPED_TRACE(std::string(f.name));
    EXPECT_EQ(fields[i].name, f.name);
    EXPECT_EQ(fields[i].Column(), f.column);
    EXPECT_EQ(d.columns[i + 1], f.column);
    EXPECT_EQ(c.name, f.column);
    EXPECT_EQ(fields[i].kind, f.type);
    EXPECT_EQ(c.type, f.type);
    EXPECT_EQ(fields[i].optional, f.optional);
    EXPECT_EQ(c.nullable, f.nullable);
    EXPECT_EQ(fields[i].default_value.has_value(), f.default_value != nullptr);
    EXPECT_EQ(c.default_sql.has_value(), f.default_value != nullptr);
    EXPECT_EQ(fields[i].size, f.size);
    // A registered default is the schema's own value.
    if (f.register_default != nullptr) {
      EXPECT_EQ(f.default_value(), fields[i].default_value);
    }
    EXPECT_EQ(fields[i].enum_values.size(), f.enum_values.size());
    // An enum field has a validator even when the schema lists none for it; for other kinds the
    // two must match.
    EXPECT_EQ(f.validator != nullptr, !fields[i].validators.empty() || f.type == sqlrt::FieldType::kEnum);
  }
  for (size_t i = 0; i < d.foreign_keys.size(); ++i) {
    // Foreign keys follow the descriptor's own columns, in the descriptor's order.
    EXPECT_EQ(table.columns[d.columns.size() + i].name, d.foreign_keys[i]);
    EXPECT_EQ(table.columns[d.columns.size() + i].type, sqlrt::FieldType::kUuid);
  }

  const std::vector<schema::Edge> edges = Schema::Edges();
  ASSERT_EQ(edges.size(), d.edges.size());
  for (size_t i = 0; i < edges.size(); ++i) {
    EXPECT_EQ(edges[i].name, d.edges[i].name);
    EXPECT_EQ(edges[i].unique, d.edges[i].unique);
    EXPECT_EQ(edges[i].required, d.edges[i].required);
    // The edge stores the target's table and id type beside the function that yields the target's
    // descriptor, so the copies are checked against it.
    EXPECT_EQ(d.edges[i].target().table, d.edges[i].target_table);
    EXPECT_EQ(d.edges[i].target().id_type, d.edges[i].target_id_type);
  }
}

TEST(DescriptorTest, ValidColumn) {
  // A foreign key is valid only for the entity whose table holds it: measurement_basetimes passes
  // for base times and fails for measurements. Names are matched with case, so "ID" fails where
  // "id" passes.
  struct Case {
    bool (*valid)(std::string_view);
    std::string column;
    bool want;
  } cases[] = {
      {&basetime::ValidColumn, "measurement_basetimes", true},
      {&basetime::ValidColumn, "uploaded", true},
      {&measurement::ValidColumn, "measurement_basetimes", false},
      {&measurement::ValidColumn, "base_time_type_uploaded", true},
      {&measurement::ValidColumn, "name_and_description_uploaded", false},  // the schema name is no column
      {&measurement::ValidColumn, "validation", true},
      {&sequence::ValidColumn, "ID", false},
      {&sequence::ValidColumn, "id", true},
      {&sequence::ValidColumn, "measurement_sequences", true},
      {&sequence::ValidColumn, "total_chunk_count", true},
      {&chunk::ValidColumn, "sequence_chunks", true},
      {&chunk::ValidColumn, "chunk", true},
      {&chunk::ValidColumn, "size", false},
      {&chunk::ValidColumn, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.valid(c.column), c.want) << c.column;
}

}  // namespace
}  // namespace vantrel::entity
