// The chunk-size triggers and the back-fill on real files: totals kept on
// insert and delete, the back-fill's condition and its plan, and the
// progress lines while it runs.
#include "pkg/db/sqlite/sequence_totals.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/log/log.h"
#include "platform/sql/sqlite_driver.h"
#include "tests/support/sqlite_export.h"
#include "tests/support/temp_dir.h"

namespace vantrel::sqlite {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets its own directory and file. Write lays the file out and opens pool_ on it, and
// Exec changes it through that pool, while Totals reads by path rather than through pool_. Members
// are destroyed in reverse order, so pool_ goes before the directory that holds its file.
class SequenceTotalsTest : public testing::Test {
 protected:
  // A file of the given layout with one measurement holding the sequences.
  void Write(test::SqliteLayout layout, std::vector<test::SqliteSequence> sequences) {
    test::SqliteMeasurement m;
    m.sequences = std::move(sequences);
    test::WriteSqliteStore(path_, {.layout = layout, .measurements = {m}});
    // SQLite keeps foreign key enforcement per connection and not in the file, so it is asked for
    // at open.
    auto pool = sqlrt::OpenSqlite(path_.string(), {.pragmas = {"PRAGMA foreign_keys = ON"}});
    // ASSERT_* can only be used in a function returning void, which is why Write stores the driver
    // in pool_ instead of returning it.
    ASSERT_TRUE(pool);
    pool_ = *pool;
  }
  void Exec(std::string_view sql, const sqlrt::Args& args = {}) {
    auto res = pool_->Exec(ctx_, sql, args);
    ASSERT_TRUE(res) << sql << ": " << res.error().Message();
  }
  // "size/count" of the sequence.
  std::string Totals(const Uuid& s) {
    // In SQL, joining text with NULL gives NULL for the whole, so each total is coalesced to the
    // word 'NULL' first. A size of 5 with a missing count then reads "5/NULL".
    auto rows = test::SqliteRows(path_, "SELECT coalesce(total_chunk_size, 'NULL') || '/' || "
                                        "coalesce(total_chunk_count, 'NULL') FROM sequences WHERE id = '" +
                                            s.String() + "'");
    // An unknown id gives an empty text, which equals none of the expected "size/count" pairs.
    return rows.empty() ? "" : rows[0][0];
  }
  // With the default of 10s a back-fill of these tiny files ends before the first progress line is
  // due, so only a test passing a shorter interval sees one. The size callback is fixed at 0 to
  // make the printed size predictable.
  Error BackFill(std::chrono::milliseconds interval = 10s) {
    return BackFillTotals(ctx_, *pool_, {.path = path_.string(), .size = [] { return int64_t{0}; }, .interval = interval});
  }

  test::TempDir dir_{"vantrel-totals"};
  // A '#' begins the fragment in an SQLite URI filename, so the directory name checks that the
  // path is not cut there. The initialiser uses dir_, which must therefore stay declared above it.
  std::filesystem::path path_ = dir_ / "a#b" / "edge.db";
  Context ctx_ = Context::Background();
  std::shared_ptr<sqlrt::Driver> pool_;
};

TEST_F(SequenceTotalsTest, TriggersCountEveryInsertAndDeleteAndNeverGoBelowZero) {
  const test::SqliteSequence nulls{.chunks = {"abc"}};
  const test::SqliteSequence zeros{};
  Write(test::SqliteLayout::kNullTotals, {nulls, zeros});
  // An Error converts to true when it holds a failure, so ASSERT_FALSE means the call succeeded.
  ASSERT_FALSE(DeployTriggers(ctx_, *pool_));
  ASSERT_FALSE(DeployTriggers(ctx_, *pool_));  // again: left as they are
  // NULL totals count as 0: one insert gives the chunk's length and 1.
  Exec("UPDATE sequences SET total_chunk_size = NULL, total_chunk_count = NULL");
  // The "abc" chunk from Write is still in the table, but the update above wiped the totals. The
  // trigger adds to the stored totals and does not recount, so the result is 5/1 and not 8/2.
  Exec("INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?)", {sqlrt::Bytes("12345"), nulls.uuid});
  EXPECT_EQ(Totals(nulls.uuid), "5/1");
  Exec("INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?)", {sqlrt::Bytes("xy"), nulls.uuid});
  EXPECT_EQ(Totals(nulls.uuid), "7/2");
  // Takes the deleted chunk's own length off: 7 - 5 = 2 bytes, 2 - 1 = 1 chunk.
  Exec("DELETE FROM chunks WHERE chunk = ?", {sqlrt::Bytes("12345")});
  EXPECT_EQ(Totals(nulls.uuid), "2/1");
  // A delete from a sequence whose totals are 0 leaves them at 0.
  Exec("UPDATE sequences SET total_chunk_size = 0, total_chunk_count = 0");
  // Two chunks are left here, "abc" and "xy". Plain subtraction from 0 would end at -5/-2, so this
  // shows the lower bound on both totals.
  Exec("DELETE FROM chunks WHERE sequence_chunks = ?", {nulls.uuid});
  EXPECT_EQ(Totals(nulls.uuid), "0/0");
  EXPECT_EQ(Totals(zeros.uuid), "0/0");
  // Two triggers after two deployments: the second call added none.
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "2");
}

TEST_F(SequenceTotalsTest, ExistingTriggersAreLeftUntouched) {
  Write(test::SqliteLayout::kCurrent, {});
  // sqlite_master keeps the text of each CREATE statement, so a trigger that was dropped and
  // created again with other wording would show up in the comparison.
  const std::string before = test::SqliteValue(path_, "SELECT group_concat(sql, ';') FROM sqlite_master WHERE type = 'trigger'");
  ASSERT_FALSE(DeployTriggers(ctx_, *pool_));
  EXPECT_EQ(test::SqliteValue(path_, "SELECT group_concat(sql, ';') FROM sqlite_master WHERE type = 'trigger'"), before);
  // Proves that the layout brought its own trigger, so the equality above compared real text and
  // not two empty results.
  EXPECT_THAT(before, HasSubstr("trg_chunks_insert_update_sequence_size after insert on chunks for each row\nbegin\n"));
}

TEST_F(SequenceTotalsTest, BackFillRecomputesOnlyMissingOrZeroTotalsOfSequencesWithChunks) {
  const test::SqliteSequence null_with{.chunks = {"aaaa", "bb"}};
  const test::SqliteSequence null_without{};
  const test::SqliteSequence zero_with{.chunks = {"ccc"}};
  const test::SqliteSequence zero_without{};
  const test::SqliteSequence wrong{.chunks = {"dddddd"}};
  const test::SqliteSequence half_null{.chunks = {"e"}};
  Write(test::SqliteLayout::kNullTotals, {null_with, null_without, zero_with, zero_without, wrong, half_null});
  // Both sequences start from 0/0; only the one that has a chunk may change.
  Exec("UPDATE sequences SET total_chunk_size = 0, total_chunk_count = 0 WHERE id IN (?, ?)",
       {zero_with.uuid, zero_without.uuid});
  // The true totals would be 6/1. The stored 100/9 is wrong on purpose, to show that the back-fill
  // does not repair totals that are already set.
  Exec("UPDATE sequences SET total_chunk_size = 100, total_chunk_count = 9 WHERE id = ?", {wrong.uuid});
  // Sets the size alone and leaves the count as the layout wrote it. The sequence must still be
  // recomputed as a whole, so 50 gives way to the 1 byte of "e".
  Exec("UPDATE sequences SET total_chunk_size = 50 WHERE id = ?", {half_null.uuid});

  // Log lines go to stdout. Capturing starts after the setup, so out holds only what was printed
  // during the back-fill.
  testing::internal::CaptureStdout();
  ASSERT_FALSE(BackFill());
  const std::string out = testing::internal::GetCapturedStdout();
  // 4 + 2 bytes in two chunks.
  EXPECT_EQ(Totals(null_with.uuid), "6/2");
  EXPECT_EQ(Totals(null_without.uuid), "0/0");
  EXPECT_EQ(Totals(zero_with.uuid), "3/1");
  EXPECT_EQ(Totals(zero_without.uuid), "0/0");
  EXPECT_EQ(Totals(wrong.uuid), "100/9");  // set and not both 0: left as it is
  EXPECT_EQ(Totals(half_null.uuid), "1/1");
  EXPECT_THAT(out, HasSubstr("INFO [vantrel_sqlite_test]: migrated total_chunk_size and total_chunk_count for "
                             "existing sequences in " + path_.string() + "\n"));
  // The first progress line comes after one full interval and not at the start, so a quick run
  // prints only the closing "migrated" line.
  EXPECT_THAT(out, Not(HasSubstr("migrating")));
}

TEST_F(SequenceTotalsTest, BackFillConditionSearchesTheChunkIndexAndNeverScansChunks) {
  Write(test::SqliteLayout::kCurrent, {test::SqliteSequence{.chunks = {"a", "b"}}});
  std::vector<std::string> plan;
  // Asks SQLite how it would run the very statement the back-fill uses, without running it. Column
  // 3 of each plan row is the readable detail.
  ASSERT_FALSE(pool_->Query(ctx_, "EXPLAIN QUERY PLAN " + std::string(kBackFillStatement), {},
                            [&](const sqlrt::Row& row) {
                              plan.emplace_back(row.Text(3));
                              return Error();
                            }));
  std::string all;
  for (const std::string& step : plan) all += step + "\n";
  // A scan would walk the whole chunk table. With the covering index, the lookup for a sequence is
  // answered from the index alone, without touching the chunk rows and their data. Both expected
  // texts are SQLite's own plan wording, which may differ between its releases.
  EXPECT_THAT(all, Not(HasSubstr("SCAN chunks"))) << all;
  EXPECT_THAT(all, HasSubstr("SEARCH chunks USING COVERING INDEX chunk_sequence_chunks (sequence_chunks=?)")) << all;
}

TEST_F(SequenceTotalsTest, ProgressLinesAppearAtEveryIntervalWhileTheBackFillWaits) {
  Write(test::SqliteLayout::kNullTotals, {test::SqliteSequence{.chunks = {"abc"}}});
  // Another connection holds the write lock for a while: the back-fill's
  // statement waits in the busy wait meanwhile.
  auto other = sqlrt::OpenSqlite(path_.string(), {});
  ASSERT_TRUE(other);
  auto held = (*other)->Tx(ctx_);
  ASSERT_TRUE(held);
  // Holds the lock for 450ms against an interval of 100ms, which leaves room for about four
  // progress lines. The thread uses held by reference and is declared after it, so even an early
  // return joins the thread before held is destroyed.
  std::jthread release([&] {
    std::this_thread::sleep_for(450ms);
    (void)(*held)->Rollback();
  });
  testing::internal::CaptureStdout();
  ASSERT_FALSE(BackFill(100ms));
  const std::string out = testing::internal::GetCapturedStdout();
  release.join();
  size_t lines = 0;
  // Searching again from at + 1 steps past the match just found; "migrated" does not contain
  // "migrating" and is not counted.
  for (size_t at = out.find("migrating"); at != std::string::npos; at = out.find("migrating", at + 1)) ++lines;
  // Asks for two lines instead of the four that would fit, so a slow machine does not fail the
  // test.
  EXPECT_GE(lines, 2u) << out;
  // The first line is due after about 100ms, which is cut to 0s.
  EXPECT_THAT(out, HasSubstr("migrating total_chunk_size and total_chunk_count in " + path_.string() +
                             " (elapsed: 0s, db size: 0 bytes)\n"));
  EXPECT_THAT(out, HasSubstr("migrated total_chunk_size and total_chunk_count"));
}

// Another connection holds the write lock while a step waits for it and its
// context ends: the step ends with the context's error and nothing of it
// reaches the file.
TEST_F(SequenceTotalsTest, InterruptEndsAWaitingStepAndLeavesTheFileAsItWas) {
  // Both steps go through the same scenario. Each pass writes the file anew and opens a new pool,
  // so the pass before must have closed its connections.
  for (bool triggers : {true, false}) {
    SCOPED_TRACE(triggers ? "triggers" : "back-fill");
    Write(test::SqliteLayout::kNullTotals, {test::SqliteSequence{.chunks = {"abc"}}});
    // Taken before the lock is held, as the reference for the comparison at the end of the pass.
    const std::string before = test::SqliteDump(path_);
    auto other = sqlrt::OpenSqlite(path_.string(), {});
    ASSERT_TRUE(other);
    auto held = (*other)->Tx(ctx_);
    ASSERT_TRUE(held);
    auto [ctx, cancel] = WithCancel(ctx_);
    // The first 200ms let the step reach its wait for the lock. After the cancel the lock stays
    // held for another 300ms, so the step cannot end simply because the lock came free.
    std::jthread interrupt([cancel = cancel, &held] {
      std::this_thread::sleep_for(200ms);
      cancel();
      std::this_thread::sleep_for(300ms);
      (void)(*held)->Rollback();
    });
    const auto start = Clock::now();
    Error err = triggers ? DeployTriggers(ctx, *pool_)
                         : BackFillTotals(ctx, *pool_, {.path = path_.string(), .size = [] { return int64_t{0}; }});
    EXPECT_LT(Clock::now() - start, 4s);  // not the whole busy wait
    // A step that ignored its context would get the lock after about 500ms and succeed, well
    // within the time limit above; only the message tells the two apart.
    EXPECT_EQ(err.Message(), triggers ? "failed deploying trigger: context canceled"
                                      : "failed executing migration SQL: context canceled");
    // The rollback must be over before its connection is closed, and both connections are closed
    // before the file is dumped and compared.
    interrupt.join();
    ASSERT_FALSE((*other)->Close());
    ASSERT_FALSE(pool_->Close());
    EXPECT_EQ(test::SqliteDump(path_), before);
  }
}

// Rounding would turn 10.9s into 11s, while cutting gives 10s.
TEST(SequenceTotalsText, ProgressLineCutsElapsedToWholeSeconds) {
  EXPECT_EQ(BackFillProgressLine("/x/edge.db", 10'900ms, 4096),
            "migrating total_chunk_size and total_chunk_count in /x/edge.db (elapsed: 10s, db size: 4096 bytes)");
  EXPECT_EQ(BackFillProgressLine("p", 90'400ms, 0),
            "migrating total_chunk_size and total_chunk_count in p (elapsed: 1m30s, db size: 0 bytes)");
  // Once there are hours, minutes and seconds are printed even when they are 0.
  EXPECT_EQ(BackFillProgressLine("p", 3600s, 1),
            "migrating total_chunk_size and total_chunk_count in p (elapsed: 1h0m0s, db size: 1 bytes)");
}

TEST_F(SequenceTotalsTest, FailuresNameTheirStep) {
  Write(test::SqliteLayout::kNoTotalColumns, {});
  // The statement names a column this layout lacks, so SQLite refuses it, and the message puts the
  // step in front of SQLite's own text.
  EXPECT_EQ(BackFill().Message(), "failed executing migration SQL: no such column: total_chunk_size");
  Exec("DROP TABLE chunks");
  EXPECT_EQ(DeployTriggers(ctx_, *pool_).Message(), "failed deploying trigger: no such table: main.chunks");
  // Dropping a table also drops its triggers, so 0 means that the failed deployment left none
  // behind.
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "0");
}

}  // namespace
}  // namespace vantrel::sqlite
