#include "pkg/entity/migrate/schema.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/migrate/tables.h"
#include "platform/sql/errors.h"
#include "platform/sql/forwarding_driver.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::migrate {
namespace {

using test::SqliteTestDb;
using Texts = std::vector<std::string>;

const Context kCtx = Context::Background();
const std::string kMeasurement = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
const std::string kSequence = "00000000-0000-4000-8000-000000000002";

// The statement's error, or none.
Error TryExec(const SqliteTestDb& s, std::string_view sql, const sqlrt::Args& args = {}) {
  // A successful result becomes an empty Error, which tests false; the tests can then assert on
  // success and failure alike.
  auto r = s.Driver().Exec(kCtx, sql, args);
  return r ? Error() : r.error();
}

// Supplies just the columns that must be given and reuses the id as edge_uuid. Everything else
// falls to its default or to NULL.
void InsertMeasurement(const SqliteTestDb& s, const std::string& id) {
  s.Exec("INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) VALUES (?, ?, 'GPS', 0)",
         {id, id});
}

TEST(MigrateTest, EmptyFileGetsTablesIndexesAndCascadingKeys) {
  SqliteTestDb s;
  ASSERT_FALSE(Schema(s.Shared()).Create(kCtx));
  EXPECT_EQ(s.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            (Texts{"base_times", "chunks", "measurements", "sequences"}));
  EXPECT_EQ(s.Rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            (Texts{"basetime_measurement_basetimes", "basetime_type_measurement_basetimes", "chunk_sequence_chunks",
                   "sequence_measurement_sequences"}));
  EXPECT_EQ(s.Rows("SELECT \"unique\" FROM pragma_index_list('base_times') "
                   "WHERE name = 'basetime_type_measurement_basetimes'"),
            Texts{"1"});
  EXPECT_EQ(s.Rows("SELECT m.name || ' ' || f.\"from\" || '->' || f.\"table\" || '.' || f.\"to\" || ' ' || f.on_delete "
                   "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY m.name"),
            (Texts{"base_times measurement_basetimes->measurements.id CASCADE",
                   "chunks sequence_chunks->sequences.id CASCADE",
                   "sequences measurement_sequences->measurements.id CASCADE"}));
  // Columns in definition order.
  for (const sqlrt::Table* t : Tables()) {
    Texts want;
    for (const sqlrt::Column& c : t->columns) want.push_back(c.name);
    EXPECT_EQ(s.Rows("SELECT name FROM pragma_table_info(?) ORDER BY cid", {t->name}), want) << t->name;
  }

  // A second migration changes nothing, not a byte of the file.
  auto bytes = [&s] {
    std::ifstream in(s.File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const Texts before = s.Schema();
  const std::string file = bytes();
  ASSERT_FALSE(Schema(s.Shared()).Create(kCtx));
  EXPECT_EQ(s.Schema(), before);
  EXPECT_TRUE(bytes() == file);
  std::ostringstream plan;
  ASSERT_FALSE(Schema(s.Shared()).WriteTo(kCtx, plan));
  EXPECT_EQ(plan.str(), "");
}

// The statements a new file is created with: the file format that stores and
// older tools share, so any change to a table definition shows here.
TEST(MigrateTest, NewFileGetsTheseStatements) {
  SqliteTestDb s;
  ASSERT_FALSE(Schema(s.Shared()).Create(kCtx));
  EXPECT_EQ(
      s.Rows("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name"),
      (Texts{"CREATE TABLE \"base_times\" (\"id\" integer PRIMARY KEY AUTOINCREMENT NOT NULL, \"time\" integer NOT "
             "NULL, \"type\" text NOT NULL, \"uploaded\" bool NOT NULL DEFAULT false, \"measurement_basetimes\" uuid "
             "NOT NULL, CONSTRAINT \"base_times_measurements_basetimes\" FOREIGN KEY (\"measurement_basetimes\") "
             "REFERENCES \"measurements\" (\"id\") ON DELETE CASCADE)",
             "CREATE INDEX \"basetime_measurement_basetimes\" ON \"base_times\" (\"measurement_basetimes\")",
             "CREATE UNIQUE INDEX \"basetime_type_measurement_basetimes\" ON \"base_times\" (\"type\", "
             "\"measurement_basetimes\")",
             "CREATE INDEX \"chunk_sequence_chunks\" ON \"chunks\" (\"sequence_chunks\")",
             "CREATE TABLE \"chunks\" (\"id\" integer PRIMARY KEY AUTOINCREMENT NOT NULL, \"chunk\" blob NOT NULL, "
             "\"sequence_chunks\" uuid NOT NULL, CONSTRAINT \"chunks_sequences_chunks\" FOREIGN KEY "
             "(\"sequence_chunks\") REFERENCES \"sequences\" (\"id\") ON DELETE CASCADE)",
             "CREATE TABLE \"measurements\" (\"id\" uuid NOT NULL, \"edge_uuid\" uuid NOT NULL, \"name\" text, "
             "\"description\" text, \"tag\" text, \"base_time_type\" text NOT NULL, \"ended\" bool NOT NULL DEFAULT "
             "false, \"collection_state\" text, \"id_uploaded\" bool NOT NULL DEFAULT false, "
             "\"base_time_type_uploaded\" bool NOT NULL, \"ended_uploaded\" bool NOT NULL DEFAULT false, "
             "\"tag_uploaded\" bool NOT NULL DEFAULT false, \"completed_uploaded\" bool NOT NULL DEFAULT false, "
             "\"validation\" text NOT NULL DEFAULT 'VALID', PRIMARY KEY (\"id\"))",
             "CREATE INDEX \"sequence_measurement_sequences\" ON \"sequences\" (\"measurement_sequences\")",
             "CREATE TABLE \"sequences\" (\"id\" uuid NOT NULL, \"total_data_points\" integer NOT NULL DEFAULT 0, "
             "\"expected_final_sequence_number\" integer NOT NULL DEFAULT 0, \"upload_method\" text NOT NULL DEFAULT "
             "'Auto', \"total_chunk_size\" integer, \"total_chunk_count\" integer, \"measurement_sequences\" uuid NOT "
             "NULL, PRIMARY KEY (\"id\"), CONSTRAINT \"sequences_measurements_sequences\" FOREIGN KEY "
             "(\"measurement_sequences\") REFERENCES \"measurements\" (\"id\") ON DELETE CASCADE)",
             "CREATE TABLE sqlite_sequence(name,seq)"}));
}

TEST(MigrateTest, OlderFileGetsExactlyWhatItLacks) {
  SqliteTestDb s;
  ASSERT_FALSE(Schema(s.Shared()).Create(kCtx));
  // A measurement and a sequence are stored before the schema is cut back, so the test also shows
  // that existing rows survive the migration.
  InsertMeasurement(s, kMeasurement);
  s.Exec("INSERT INTO sequences (id, measurement_sequences) VALUES (?, ?)", {kSequence, kMeasurement});
  // An older file: the two totals of sequences and one index missing.
  s.Exec("DROP INDEX sequence_measurement_sequences");
  s.Exec("ALTER TABLE sequences DROP COLUMN total_chunk_count");
  s.Exec("ALTER TABLE sequences DROP COLUMN total_chunk_size");
  // Covers the other tables and their indexes, since tbl_name gives the owning table for both.
  const Texts others = s.Rows("SELECT sql FROM sqlite_master WHERE tbl_name <> 'sequences' ORDER BY name");

  std::ostringstream plan;
  ASSERT_FALSE(Schema(s.Shared()).WriteTo(kCtx, plan));
  EXPECT_NE(plan.str().find("total_chunk_size"), std::string::npos) << plan.str();
  // The full table has seven columns and two were dropped, so five proves that the plan was not
  // carried out.
  EXPECT_EQ(s.Rows("SELECT count(*) FROM pragma_table_info('sequences')"), Texts{"5"});  // WriteTo ran nothing

  ASSERT_FALSE(Schema(s.Shared()).Create(kCtx));
  EXPECT_EQ(s.Rows("SELECT sql FROM sqlite_master WHERE tbl_name <> 'sequences' ORDER BY name"), others);
  // SQLite appends added columns, so both totals now stand after measurement_sequences.
  EXPECT_EQ(s.Rows("SELECT name FROM pragma_table_info('sequences') ORDER BY cid"),
            (Texts{"id", "total_data_points", "expected_final_sequence_number", "upload_method",
                   "measurement_sequences", "total_chunk_size", "total_chunk_count"}));
  // The existing row gets NULL in both new columns. quote() turns NULL into text, as joining a
  // bare NULL would make the whole result NULL.
  EXPECT_EQ(s.Rows("SELECT quote(total_chunk_size) || ' ' || quote(total_chunk_count) FROM sequences"),
            Texts{"NULL NULL"});
  EXPECT_EQ(s.Rows("SELECT name FROM pragma_index_list('sequences') WHERE name NOT LIKE 'sqlite_%'"),
            Texts{"sequence_measurement_sequences"});

  const Texts after = s.Schema();
  ASSERT_FALSE(Schema(s.Shared()).Create(kCtx));
  EXPECT_EQ(s.Schema(), after);
}

TEST(MigrateTest, RowsFollowTheDefinitions) {
  SqliteTestDb s;
  ASSERT_FALSE(Schema(s.Shared()).Create(kCtx));

  // name_and_description_uploaded has no default; the other flags fall back to false.
  Error missing = TryExec(s, "INSERT INTO measurements (id, edge_uuid, base_time_type) VALUES (?, ?, 'GPS')",
                          {kMeasurement, kMeasurement});
  ASSERT_TRUE(missing);
  EXPECT_NE(missing.Message().find("NOT NULL constraint failed: measurements.base_time_type_uploaded"),
            std::string::npos);
  InsertMeasurement(s, kMeasurement);
  EXPECT_EQ(s.Rows("SELECT ended || id_uploaded || ended_uploaded || tag_uploaded || completed_uploaded || ' ' || "
                   "validation || ' ' || quote(collection_state) FROM measurements"),
            Texts{"00000 VALID NULL"});

  // One base time per type and measurement; the same type elsewhere is fine.
  const std::string other = "00000000-0000-4000-8000-000000000009";
  InsertMeasurement(s, other);
  const std::string bt = "INSERT INTO base_times (time, type, measurement_basetimes) VALUES (1, 'PERIPHERAL_RTC', ?)";
  s.Exec(bt, {kMeasurement});
  Error dup = TryExec(s, bt, {kMeasurement});
  EXPECT_TRUE(sqlrt::IsConstraintError(dup)) << dup.Message();
  EXPECT_FALSE(TryExec(s, bt, {other}));
  EXPECT_EQ(s.Rows("SELECT uploaded FROM base_times WHERE measurement_basetimes = ?", {other}), Texts{"0"});

  // The whole 14 characters of the longest type are kept.
  EXPECT_EQ(s.Rows("SELECT type FROM base_times LIMIT 1"), Texts{"PERIPHERAL_RTC"});

  // A foreign key that names no owner is refused.
  EXPECT_TRUE(sqlrt::IsConstraintError(TryExec(s, bt, {kSequence})));

  // Ids only grow: the id of a deleted last chunk is not handed out again.
  s.Exec("INSERT INTO sequences (id, measurement_sequences) VALUES (?, ?)", {kSequence, kMeasurement});
  for (int i = 0; i < 3; ++i) {
    s.Exec("INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?)", {sqlrt::Bytes("x"), kSequence});
  }
  s.Exec("DELETE FROM chunks WHERE id = 3");
  s.Exec("INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?)", {sqlrt::Bytes(""), kSequence});
  EXPECT_EQ(s.Rows("SELECT id FROM chunks ORDER BY id"), (Texts{"1", "2", "4"}));

  // Deleting the measurement takes its base times, sequences and, through them, chunks.
  s.Exec("DELETE FROM measurements WHERE id = ?", {kMeasurement});
  EXPECT_EQ(s.Rows("SELECT (SELECT count(*) FROM base_times WHERE measurement_basetimes = ?1) || ' ' || "
                   "(SELECT count(*) FROM sequences) || ' ' || (SELECT count(*) FROM chunks)",
                   {kMeasurement}),
            Texts{"0 0 0"});
  EXPECT_EQ(s.Rows("SELECT count(*) FROM base_times"), Texts{"1"});
}

// A driver of another dialect: the migrator cannot be built for it.
class OtherDialect final : public sqlrt::ForwardingDriver {
 public:
  using ForwardingDriver::ForwardingDriver;
  std::string Dialect() const override { return "postgres"; }
};

TEST(MigrateTest, OtherDialectTouchesNothing) {
  SqliteTestDb s;
  Error err = Schema(std::make_shared<OtherDialect>(s.Shared())).Create(kCtx);
  ASSERT_TRUE(err);
  // The prefix comes from kErrorPrefix and the quotation marks from go_text::Quote.
  EXPECT_EQ(err.Message(), "entity/migrate: unsupported dialect \"postgres\"");
  // Counts every catalogue entry, so even a single created table or index would fail the test.
  EXPECT_EQ(s.Rows("SELECT count(*) FROM sqlite_master"), Texts{"0"});
}

}  // namespace
}  // namespace vantrel::migrate
