// The chunk repository on real files: paged listings with sizes, reads in
// request order, inserts and deletes by id with the totals the triggers keep.
#include "pkg/db/sqlite/chunk_repository.h"

#include <cctype>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/db/sqlite/repository_test_fixture.h"

namespace vantrel::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RepositoryTest;

class ChunkRepositoryTest : public RepositoryTest {
 protected:
  // One measurement with a sequence of `a` chunks, then one of `b`; chunk i
  // of a sequence holds 10 + i % 300 bytes. The ids of the first run from 1.
  void Write(int a, int b, bool traced = false) {
    test::SqliteMeasurement m;
    // The listing test calls this once per case, so chunks of the previous call have to go first.
    // The uuids stay the same across calls.
    first_.chunks.clear();
    second_.chunks.clear();
    for (int i = 0; i < a; ++i) first_.chunks.push_back(std::string(10 + i % 300, 'a'));
    for (int i = 0; i < b; ++i) second_.chunks.push_back(std::string(10 + i % 300, 'b'));
    // The sequences are copied here, so their chunks must be complete by now. Ids run on from the
    // first to the second: after Write(6, 2) the second holds 7 and 8.
    m.sequences = {first_, second_};
    Open({.measurements = {m}}, traced);
  }
  std::shared_ptr<model::ChunkRepository> Chunks() { return db_->Chunk(Uuid::New()); }
  // Size and count as one text, such as "333/4" for 333 bytes in 4 chunks.
  std::string Totals(const Uuid& s) {
    return test::SqliteValue(path_, "SELECT total_chunk_size || '/' || total_chunk_count FROM sequences WHERE id = '" +
                                        s.String() + "'");
  }

  test::SqliteSequence first_;
  test::SqliteSequence second_;
};

TEST_F(ChunkRepositoryTest, ListingPagesByIdWithTheBlobLengths) {
  struct Case {
    int chunks;
    size_t pages;
  };
  // A page with fewer than 1000 rows ends the listing. 2500 chunks take pages of 1000, 1000 and
  // 500; exactly 1000 fill one page, so a second, empty query is needed to learn that nothing
  // follows; 999 and 0 end with the first query.
  for (const Case& c : {Case{2500, 3}, Case{1000, 2}, Case{0, 1}, Case{999, 1}}) {
    SCOPED_TRACE(c.chunks);
    // The five chunks of the second sequence have the ids right after the first's, so a listing
    // without the sequence filter would return them too.
    Write(c.chunks, 5, true);
    Result<std::vector<schema::ChunkAbstract>> list;
    auto lines = Traced([&] { list = Chunks()->List(ctx_, first_.uuid); });
    ASSERT_TRUE(list) << list.error().Message();
    ASSERT_EQ(list->size(), static_cast<size_t>(c.chunks));
    for (size_t i = 0; i < list->size(); ++i) {
      EXPECT_EQ((*list)[i].ID, i + 1);
      EXPECT_EQ((*list)[i].Size, static_cast<int64_t>(10 + i % 300));
    }
    EXPECT_EQ(lines.size(), c.pages);
    for (const std::string& line : lines) {
      EXPECT_THAT(line, HasSubstr("SELECT \"chunks\".\"id\", LENGTH(chunk) AS \"size\" FROM \"chunks\""));
      // The arguments come in clause order: the sequence id, the last id already seen, then the
      // page size, which the next check finds at the end.
      EXPECT_THAT(line, HasSubstr("ORDER BY \"chunks\".\"id\" ASC LIMIT ? args=[" + first_.uuid.String()));
      EXPECT_THAT(line, ::testing::EndsWith(" 1000]"));
    }
    ASSERT_FALSE(db_->Close());
    db_.reset();
  }
}

TEST_F(ChunkRepositoryTest, FindGivesTheBlobsInRequestOrderFromTheSequenceOnly) {
  Write(6, 2);
  auto found = Chunks()->Find(ctx_, first_.uuid, {5, 3, 5});
  ASSERT_TRUE(found) << found.error().Message();
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].ID, 5u);
  EXPECT_EQ((*found)[0].Blob, first_.chunks[4]);
  EXPECT_EQ((*found)[1].ID, 3u);
  EXPECT_EQ((*found)[1].Blob, first_.chunks[2]);
  EXPECT_EQ((*found)[2].Blob, first_.chunks[4]);

  // Id 7 is a chunk of the other sequence.
  auto other = Chunks()->Find(ctx_, first_.uuid, {1, 7, 99});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(), "chunk 7 not found (in " + path_.string() + ")");
  auto none = Chunks()->Find(ctx_, first_.uuid, {});
  ASSERT_TRUE(none);
  EXPECT_THAT(*none, IsEmpty());
}

// A sequence whose row holds its id in another form than the canonical text,
// its chunks naming it by that value: its chunks are listed, read and
// deleted through the statements of a canonical id, with the stored value
// bound in place of the canonical text.
TEST_F(ChunkRepositoryTest, ChunksOfASequenceIdStoredInAnotherFormAreFound) {
  struct Form {
    std::string name;
    std::string sql;
    std::string bound;  // as the trace shows it
  };
  std::string hex;
  for (uint8_t b : first_.uuid.Bytes()) hex += fmt::format("{:02x}", b);
  std::string upper = first_.uuid.String();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Form& f : {Form{"upper case", "upper({})", upper},
                        Form{"16 bytes", "x'" + hex + "'", "[" + std::to_string(first_.uuid.Bytes()[0]) + " "}}) {
    SCOPED_TRACE(f.name);
    first_.chunks = {"one", "two", "three"};
    second_.chunks = {"other"};
    Open({.measurements = {test::SqliteMeasurement{.sequences = {first_, second_}}}}, true,
         [&](const std::filesystem::path& path) { testing::StoreSequenceIdAs(path, first_.uuid, f.sql); });
    Result<std::vector<schema::ChunkAbstract>> list;
    auto lines = Traced([&] { list = Chunks()->List(ctx_, first_.uuid); });
    ASSERT_TRUE(list) << list.error().Message();
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[2].Size, 5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("FROM \"chunks\" WHERE (\"chunks\".\"sequence_chunks\" IN (SELECT "
                                    "\"sequences\".\"id\" FROM \"sequences\" WHERE \"id\" = ?)) AND"));
    EXPECT_THAT(lines[0], HasSubstr("args=[" + f.bound));
    auto found = Chunks()->Find(ctx_, first_.uuid, {(*list)[1].ID});
    ASSERT_TRUE(found) << found.error().Message();
    EXPECT_THAT(*found, ElementsAre(::testing::Field(&schema::Chunk::Blob, "two")));
    ASSERT_FALSE(Chunks()->Delete(ctx_, first_.uuid, {(*list)[0].ID, (*list)[1].ID, (*list)[2].ID}));
    EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM chunks"), "1");
    // The triggers name the row by the same value.
    const std::string totals = "SELECT total_chunk_size || '/' || total_chunk_count FROM sequences WHERE id <> '";
    EXPECT_EQ(test::SqliteValue(path_, totals + second_.uuid.String() + "'"), "0/0");
    ASSERT_FALSE(db_->Close());
    db_.reset();
  }
}

TEST_F(ChunkRepositoryTest, FindOfMoreIdsThanOneStatementTakesSplitsTheQuery) {
  const int n = static_cast<int>(sqlrt::kMaxInList) + 100;
  Write(n, 0, true);
  std::vector<uint64_t> ids;
  // Descending ids make request order differ from table order, so rows handed back as the query
  // returned them would fail the checks on the first and last result.
  for (int i = n; i >= 1; --i) ids.push_back(static_cast<uint64_t>(i));
  Result<std::vector<schema::Chunk>> found;
  auto lines = Traced([&] { found = Chunks()->Find(ctx_, first_.uuid, ids); });
  ASSERT_TRUE(found) << found.error().Message();
  ASSERT_EQ(found->size(), ids.size());
  EXPECT_EQ(found->front().ID, static_cast<uint64_t>(n));
  EXPECT_EQ(found->back().Blob, first_.chunks[0]);
  // The ids are cut into one full slice of kMaxInList and one of 100, with a query for each.
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ChunkRepositoryTest, SaveAndDeleteKeepTheTotalsOfEachChunksOwnSequence) {
  Write(3, 2);  // ids 1-3 in the first sequence, 4 and 5 in the second
  ASSERT_FALSE(Chunks()->Save(ctx_, first_.uuid, {.ID = 77, .Blob = std::string(300, 'n')}));
  EXPECT_EQ(test::SqliteValue(path_, "SELECT max(id) FROM chunks"), "6");  // its own id is not used
  EXPECT_EQ(Totals(first_.uuid), "333/4");
  // The sequence argument does not narrow the delete: id 4 belongs to the
  // second sequence, whose totals drop. An id without a row makes the
  // delete short, which is an error; the rows that were there are gone.
  EXPECT_EQ(Chunks()->Delete(ctx_, first_.uuid, {1, 4, 999, 4}).Message(),
            "sequence " + first_.uuid.String() + ": deleted 2 of 3 chunks (in " + path_.string() + ")");
  EXPECT_EQ(Totals(first_.uuid), "323/3");
  EXPECT_EQ(Totals(second_.uuid), "11/1");
  ASSERT_FALSE(Chunks()->Delete(ctx_, first_.uuid, {}));
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM chunks"), "4");
}

TEST_F(ChunkRepositoryTest, DeleteOfABatchIsOneStatementAndOfAHugeOneOneTransaction) {
  const int n = static_cast<int>(sqlrt::kMaxInList) + 10;
  Write(n, 1, true);
  std::vector<uint64_t> batch = {1, 2, 3, 4, 5, 6, 7, 8};
  auto lines = Traced([&] { ASSERT_FALSE(Chunks()->Delete(ctx_, first_.uuid, batch)); });
  // A single line means no transaction was opened around the statement; its start and commit would
  // have been traced as well.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("db driver Exec (consume "));
  EXPECT_THAT(lines[0], HasSubstr("query=DELETE FROM \"chunks\" WHERE \"chunks\".\"id\" IN (?, ?, ?, ?, ?, ?, ?, ?)"));

  std::vector<uint64_t> all;
  for (int i = 9; i <= n; ++i) all.push_back(static_cast<uint64_t>(i));
  lines = Traced([&] { ASSERT_FALSE(Chunks()->Delete(ctx_, first_.uuid, all)); });
  // Ids 9 to n are kMaxInList + 2 in number, just too many for one statement. The trace shows the
  // start, two deletes and the commit, so a failure in between cannot leave half of the ids
  // deleted. The one chunk left over belongs to the second sequence.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("): started"));
  EXPECT_THAT(lines[1], HasSubstr(").Exec (consume "));
  EXPECT_THAT(lines[2], HasSubstr(").Exec (consume "));
  EXPECT_THAT(lines[3], ::testing::EndsWith("): committed"));
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM chunks"), "1");
  EXPECT_EQ(Totals(first_.uuid), "0/0");
}

}  // namespace
}  // namespace vantrel::sqlite
