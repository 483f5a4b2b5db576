/*
 * Runs the migrator against a SQLite test database that is empty, that holds older tables with
 * different DDL, or that makes the migration fail. The fixture keeps one set of table definitions
 * and a logging driver around the database's own driver; both drivers reach the same data. Calls
 * on the plain driver leave nothing in the log, so a test uses the logging one just for the run
 * whose statements it counts. Results are read back from SQLite's catalog and rows, not taken from
 * the migrator's word.
 */
#include "platform/sql/migrate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sql/forwarding_driver.h"
#include "platform/sql/logging_driver.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::sqlrt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const Context kBg = Context::Background();

// Three tables shaped like the store's: UUID and auto-increment ids,
// defaults, nullable totals, foreign keys with cascading deletes, indexes.
struct Schema {
  // Keys and indexes point into the `columns` vectors of these members. Each vector is therefore
  // assigned whole before an address is taken, and must not grow afterwards. A copied Schema would
  // still point into the original.
  Table measurements, sequences, chunks;

  Schema() {
    measurements.name = "measurements";
    measurements.columns = {{.name = "id", .type = FieldType::kUuid, .unique = true},
                            {.name = "name", .type = FieldType::kString, .nullable = true},
                            {.name = "ended", .type = FieldType::kBool, .default_sql = "false"}};
    measurements.primary_key = {&measurements.columns[0]};

    sequences.name = "sequences";
    sequences.columns = {{.name = "id", .type = FieldType::kUuid, .unique = true},
                         {.name = "upload_method", .type = FieldType::kEnum, .default_sql = "'Auto'"},
                         {.name = "total_chunk_size", .type = FieldType::kUint64, .nullable = true},
                         {.name = "total_chunk_count", .type = FieldType::kUint64, .nullable = true},
                         {.name = "measurement_sequences", .type = FieldType::kUuid}};
    sequences.primary_key = {&sequences.columns[0]};
    // Position 4 is measurement_sequences. A column inserted ahead of it would silently shift this
    // key and the index below to another column.
    sequences.foreign_keys = {{"sequences_measurements_sequences",
                               {&sequences.columns[4]},
                               &measurements,
                               {&measurements.columns[0]},
                               "CASCADE",
                               ""}};
    sequences.indexes = {{"sequence_measurement_sequences", false, {&sequences.columns[4]}}};

    chunks.name = "chunks";
    chunks.columns = {{.name = "id", .type = FieldType::kUint64, .increment = true},
                      {.name = "chunk", .type = FieldType::kBytes},
                      {.name = "sequence_chunks", .type = FieldType::kUuid}};
    chunks.primary_key = {&chunks.columns[0]};
    chunks.foreign_keys = {
        {"chunks_sequences_chunks", {&chunks.columns[2]}, &sequences, {&sequences.columns[0]}, "CASCADE", ""}};
    // The pair lists sequence_chunks before id, the reverse of the table's column order; an index
    // has its own column order.
    chunks.indexes = {{"chunk_sequence_chunks", false, {&chunks.columns[2]}},
                      {"chunk_unique_pair", true, {&chunks.columns[2], &chunks.columns[0]}}};
  }
  // chunks comes before the tables it depends on, which SQLite accepts: a foreign key may name a
  // table that does not exist yet. The plans expected below follow this order, with chunks ahead
  // of measurements and sequences.
  std::vector<const Table*> All() const { return {&chunks, &measurements, &sequences}; }
};

class MigrateTest : public ::testing::Test {
 protected:
  MigrateTest() {
    logged_ = NewLoggingDriver(db_.Shared(), [this](std::string_view line) { log_.emplace_back(line); });
  }
  // The statements a migration ran besides its inspection queries.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const std::string& l : log_) {
      // Only lines that start with "Query:" are dropped. "Tx(<id>): started" and even
      // "Tx(<id>).Query: ..." stay, so an empty result also means that no transaction was begun.
      if (!l.starts_with("Query:")) out.push_back(l);
    }
    return out;
  }
  // A failure comes back as text, so a comparison with the expected plan fails and shows the
  // message. The plain driver is used here, which keeps planning out of `log_`.
  std::string Plan(const MigrateOptions& opts = {}) {
    std::string out;
    if (Error err = WriteMigration(kBg, db_.Driver(), schema_.All(), opts, &out)) return "error: " + err.Message();
    return out;
  }

  Schema schema_;
  test::SqliteTestDb db_;
  std::shared_ptr<Driver> logged_;
  std::vector<std::string> log_;
};

TEST_F(MigrateTest, CreatesEveryTableOnAnEmptyFileAndNothingTheSecondTime) {
  ASSERT_FALSE(Migrate(kBg, db_.Driver(), schema_.All(), {}));
  // Each row is its values joined by "|": "id|uuid|1|-|1" is a NOT NULL uuid without a default,
  // first in the primary key. SQLite reports its standard types in upper case, so "text" reads
  // back as TEXT while uuid stays as written.
  EXPECT_THAT(
      db_.Rows("SELECT name, type, \"notnull\", coalesce(dflt_value, '-'), pk FROM pragma_table_info('sequences')"),
      ElementsAre("id|uuid|1|-|1", "upload_method|TEXT|1|'Auto'|0", "total_chunk_size|INTEGER|0|-|0",
                  "total_chunk_count|INTEGER|0|-|0", "measurement_sequences|uuid|1|-|0"));
  EXPECT_THAT(db_.Rows("SELECT name, type, dflt_value FROM pragma_table_info('measurements') WHERE name = 'ended'"),
              ElementsAre("ended|bool|false"));
  EXPECT_THAT(db_.Rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('chunks')"),
              ElementsAre("sequences|sequence_chunks|id|CASCADE"));
  // Origin "c" marks an index made by CREATE INDEX, as opposed to one that SQLite adds for a
  // UNIQUE or PRIMARY KEY constraint.
  EXPECT_THAT(db_.Rows("SELECT name, \"unique\", origin FROM pragma_index_list('chunks') ORDER BY name"),
              ElementsAre("chunk_sequence_chunks|0|c", "chunk_unique_pair|1|c"));
  EXPECT_THAT(db_.Rows("SELECT sql FROM sqlite_master WHERE name = 'chunks'"),
              ElementsAre(HasSubstr("\"id\" integer PRIMARY KEY AUTOINCREMENT NOT NULL")));
  EXPECT_THAT(
      db_.Rows("SELECT sql FROM sqlite_master WHERE name = 'chunks'"),
      ElementsAre(HasSubstr("CONSTRAINT \"chunks_sequences_chunks\" FOREIGN KEY (\"sequence_chunks\") REFERENCES "
                            "\"sequences\" (\"id\") ON DELETE CASCADE")));

  // Cascading deletes work through both levels.
  db_.Exec(
      "INSERT INTO measurements (id) VALUES ('m'); INSERT INTO sequences (id, measurement_sequences) VALUES ('s', 'm');"
      "INSERT INTO chunks (chunk, sequence_chunks) VALUES (x'01', 's')");
  // Removes 's' through measurement_sequences and then its chunk through sequence_chunks. SQLite
  // does this only on a connection with foreign key enforcement switched on.
  db_.Exec("DELETE FROM measurements");
  EXPECT_THAT(db_.Rows("SELECT count(*) FROM chunks"), ElementsAre("0"));

  const auto before = db_.Schema();
  // The first run went through the plain driver, so the log holds this second run alone.
  ASSERT_FALSE(Migrate(kBg, *logged_, schema_.All(), {}));
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_EQ(db_.Schema(), before);
  EXPECT_EQ(Plan(), "");
}

// A file as another writer made it: other DDL text, other letter case,
// without the two totals and one index, with a column and an index of its own.
TEST_F(MigrateTest, AnOlderFileGetsWhatItLacksAndKeepsWhatItHas) {
  // chunks also lacks its foreign key, and the one on sequences has another name; the plan below
  // touches neither. The rows are there to show that data survives the migration.
  db_.Exec(
      "CREATE TABLE `measurements` (`ID` uuid NOT NULL, `name` text NULL, `ended` bool NOT NULL DEFAULT false,"
      " `legacy` text, PRIMARY KEY (`id`));"
      "CREATE TABLE `sequences` (`id` uuid NOT NULL, `upload_method` text NOT NULL DEFAULT ('Auto'),"
      " `measurement_sequences` uuid NOT NULL, PRIMARY KEY (`id`), CONSTRAINT `fk` FOREIGN KEY "
      "(`measurement_sequences`)"
      " REFERENCES `measurements` (`id`) ON DELETE CASCADE);"
      "CREATE INDEX `SEQUENCE_MEASUREMENT_SEQUENCES` ON `sequences` (`measurement_sequences`);"
      "CREATE TABLE `chunks` (`id` integer NOT NULL PRIMARY KEY AUTOINCREMENT, `chunk` blob NOT NULL,"
      " `sequence_chunks` uuid NOT NULL);"
      "CREATE UNIQUE INDEX `chunk_unique_pair` ON `chunks` (`sequence_chunks`, `id`);"
      "CREATE INDEX `own_index` ON `chunks` (`chunk`);"
      "INSERT INTO measurements (id, legacy) VALUES ('m', 'kept'); INSERT INTO sequences (id, measurement_sequences) "
      "VALUES ('s', 'm')");
  // Both totals are nullable, so they can be added without a default although sequences already
  // has a row.
  EXPECT_EQ(Plan(),
            "CREATE INDEX \"chunk_sequence_chunks\" ON \"chunks\" (\"sequence_chunks\");\n"
            "ALTER TABLE \"sequences\" ADD COLUMN \"total_chunk_size\" integer;\n"
            "ALTER TABLE \"sequences\" ADD COLUMN \"total_chunk_count\" integer;\n");
  ASSERT_FALSE(Migrate(kBg, *logged_, schema_.All(), {}));
  // One line for the start, three for the statements, one for the commit. Queries inside the
  // transaction would count too, so five also shows that the inspection ran outside it.
  EXPECT_EQ(Writes().size(), 5u);  // the transaction around the three statements
  EXPECT_THAT(db_.Rows("SELECT id, upload_method, coalesce(total_chunk_size, 'NULL'), coalesce(total_chunk_count, "
                       "'NULL') FROM sequences"),
              ElementsAre("s|Auto|NULL|NULL"));
  EXPECT_THAT(db_.Rows("SELECT legacy FROM measurements"), ElementsAre("kept"));
  EXPECT_THAT(db_.Rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'chunks' ORDER BY name"),
              ElementsAre("chunk_sequence_chunks", "chunk_unique_pair", "own_index"));

  const auto before = db_.Schema();
  // Without this the five lines of the first run would still be counted.
  log_.clear();
  ASSERT_FALSE(Migrate(kBg, *logged_, schema_.All(), {}));
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_EQ(db_.Schema(), before);

  // Drops only when asked for.
  EXPECT_EQ(Plan(MigrateOptions{.drop_column = true, .drop_index = true}),
            "DROP INDEX \"own_index\";\n"
            "ALTER TABLE \"measurements\" DROP COLUMN \"legacy\";\n");
}

TEST_F(MigrateTest, AFailingStatementLeavesTheFileAsItWasAndOtherDialectsAreRefused) {
  // A NOT NULL column without a default cannot be added to a table with rows.
  db_.Exec("CREATE TABLE measurements (id uuid NOT NULL PRIMARY KEY); INSERT INTO measurements VALUES ('m')");
  // Matches the live table except for `required`, which is neither nullable nor given a default,
  // so the plan has to contain an ALTER TABLE that SQLite rejects.
  Table wider{.name = "measurements",
              .columns = {{.name = "id", .type = FieldType::kUuid}, {.name = "required", .type = FieldType::kString}}};
  wider.primary_key = {&wider.columns[0]};
  const auto before = db_.Schema();
  // chunks is missing from the file and belongs to the same run, so the unchanged schema below
  // also means that it was not left behind.
  Error err = Migrate(kBg, db_.Driver(), {&wider, &schema_.chunks}, {});
  EXPECT_THAT(err.Message(), HasSubstr("Cannot add a NOT NULL column with default value NULL"));
  EXPECT_EQ(db_.Schema(), before);

  // Wraps the logging driver and changes nothing but the reported dialect, so a statement sent
  // despite the refusal would show up in `log_`.
  class OtherDialect final : public ForwardingDriver {
   public:
    using ForwardingDriver::ForwardingDriver;
    std::string Dialect() const override { return "postgres"; }
  } other(logged_);
  EXPECT_EQ(Migrate(kBg, other, schema_.All(), {}).Message(), "sqlrt: no migrator for dialect \"postgres\"");
  // Checks the raw log instead of Writes(), which would hide inspection queries: the refusal has
  // to come before those as well. The failed migration above used the plain driver and logged
  // nothing.
  EXPECT_THAT(log_, IsEmpty());
}

}  // namespace
}  // namespace vantrel::sqlrt
