// The sequence repository on real files: find, save, update and delete, the
// fields each write touches, and the errors for rows that do not exist or
// values outside their sets.
#include "pkg/db/sqlite/sequence_repository.h"

#include <gtest/gtest.h>

#include "pkg/db/sqlite/repository_test_fixture.h"
#include "pkg/entity/errors.h"

namespace vantrel::sqlite {
namespace {

using testing::Changed;
using testing::RepositoryTest;

class SequenceRepositoryTest : public RepositoryTest {
 protected:
  // seq_ is copied into m_ before the store is written, so tests can address the stored row by
  // seq_.uuid. A fatal failure in Open during SetUp keeps the test body from running.
  void SetUp() override {
    m_.sequences = {seq_};
    Open({.measurements = {m_}});
  }
  // Reads the file itself rather than going through the repository under test, and gives values as
  // text, hence "5" and not 5.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) { return test::SqliteRows(path_, sql); }

  test::SqliteMeasurement m_;
  // The single chunk "abc" has three bytes, so the stored totals are expected to be size 3 and
  // count 1.
  test::SqliteSequence seq_{
      .total_data_points = 5, .expected_final_sequence_number = 4, .upload_method = "Hold", .chunks = {"abc"}};
};

TEST_F(SequenceRepositoryTest, SequenceWritesTouchTheirFieldsAndStartTheTotalsAtZero) {
  auto repo = db_->Sequence(Uuid::New());
  auto found = repo->Find(ctx_, seq_.uuid);
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(found->TotalDataPoints, 5u);
  EXPECT_EQ(found->UploadMethod, schema::kUploadMethodHold);
  EXPECT_EQ(found->TotalChunkSize, std::optional<uint64_t>(3));

  // A present 0 is a value to write, not an absent field: the size goes from 3 to 0 while the
  // count stays 1 and the other columns keep what the fixture stored.
  ASSERT_FALSE(repo->Update(ctx_, seq_.uuid, Changed<schema::SequenceUpdate>([](auto& u) { u.TotalChunkSize = 0; })));
  EXPECT_EQ(Rows("SELECT total_data_points, expected_final_sequence_number, upload_method, total_chunk_size, "
                 "total_chunk_count FROM sequences"),
            (std::vector<std::vector<std::string>>{{"5", "4", "Hold", "0", "1"}}));
  // The totals are stored as given, 10 and 2, although the sequence still has one chunk of three
  // bytes: the triggers fire on chunk inserts and deletes, not on sequence updates.
  ASSERT_FALSE(repo->Update(ctx_, seq_.uuid, Changed<schema::SequenceUpdate>([](auto& u) {
                              u.TotalDataPoints = 9;
                              u.ExpectedFinalSequenceNumber = 8;
                              u.UploadMethod = schema::kUploadMethodExport;
                              u.TotalChunkSize = 10;
                              u.TotalChunkCount = 2;
                            })));
  EXPECT_EQ(Rows("SELECT total_data_points, expected_final_sequence_number, upload_method, total_chunk_size, "
                 "total_chunk_count FROM sequences"),
            (std::vector<std::vector<std::string>>{{"9", "8", "Export", "10", "2"}}));

  // Save gets totals of 7 and 9 but must store 0 and 0; the other fields and the measurement's id
  // go in as given.
  const Uuid fresh = Uuid::New();
  ASSERT_FALSE(repo->Save(ctx_, m_.uuid,
                          {.UUID = fresh,
                           .TotalDataPoints = 1,
                           .ExpectedFinalSequenceNumber = 2,
                           .UploadMethod = schema::kUploadMethodAuto,
                           .TotalChunkSize = 7,
                           .TotalChunkCount = 9}));
  EXPECT_EQ(Rows("SELECT total_data_points, expected_final_sequence_number, upload_method, total_chunk_size, "
                 "total_chunk_count, measurement_sequences FROM sequences WHERE id = '" +
                 fresh.String() + "'"),
            (std::vector<std::vector<std::string>>{{"1", "2", "Auto", "0", "0", m_.uuid.String()}}));

  // Deleting a sequence takes its chunks along.
  ASSERT_FALSE(repo->Delete(ctx_, seq_.uuid));
  EXPECT_EQ(Rows("SELECT count(*) FROM chunks"), (std::vector<std::vector<std::string>>{{"0"}}));
}

// A row that holds its id in another form than the canonical text is the
// sequence of that UUID for every operation.
TEST_F(SequenceRepositoryTest, SequenceIdStoredInAnotherFormIsFoundUpdatedAndDeleted) {
  // The old database is closed before Open rewrites the file and replaces db_. The edit runs
  // before the new Database opens, so its reading of the ids already meets the upper-case form.
  ASSERT_FALSE(db_->Close());
  Open({.measurements = {m_}}, false,
       [&](const std::filesystem::path& path) { testing::StoreSequenceIdAs(path, seq_.uuid, "upper({})"); });
  auto repo = db_->Sequence(Uuid::New());
  auto found = repo->Find(ctx_, seq_.uuid);
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(found->UUID, seq_.uuid);
  EXPECT_EQ(found->TotalChunkCount, std::optional<uint64_t>(1));
  ASSERT_FALSE(repo->Update(ctx_, seq_.uuid, Changed<schema::SequenceUpdate>([](auto& u) { u.TotalDataPoints = 9; })));
  EXPECT_EQ(Rows("SELECT total_data_points FROM sequences"), (std::vector<std::vector<std::string>>{{"9"}}));
  ASSERT_FALSE(repo->Delete(ctx_, seq_.uuid));
  EXPECT_EQ(Rows("SELECT count(*) FROM sequences"), (std::vector<std::vector<std::string>>{{"0"}}));
  EXPECT_EQ(Rows("SELECT count(*) FROM chunks"), (std::vector<std::vector<std::string>>{{"0"}}));
  // The keys are read at open, so the UUID still counts as aliased after its row is gone; the
  // filtered delete matches no row, and OneRow turns that 0 into the NotFoundError.
  EXPECT_TRUE(As<entity::NotFoundError>(repo->Delete(ctx_, seq_.uuid)));
}

TEST_F(SequenceRepositoryTest, MissingRowsAndValuesOutsideTheirSetsAreRefusedAndChangeNothing) {
  const std::string before = test::SqliteDump(path_);
  auto sequences = db_->Sequence(Uuid::New());
  const Uuid missing = Uuid::New();
  struct Case {
    std::string name;
    Error err;
    std::string text;
  };
  // The calls run while this list is built, in the order written, so all four are over before the
  // checks start. The checks by index below rely on that order.
  const std::vector<Case> cases = {
      {"sequence find", sequences->Find(ctx_, missing).error(), "entity: sequence not found"},
      {"sequence update",
       sequences->Update(ctx_, missing, Changed<schema::SequenceUpdate>([](auto& u) { u.TotalDataPoints = 1; })),
       "entity: sequence not found"},
      {"sequence delete", sequences->Delete(ctx_, missing), "entity: sequence not found"},
      {"upload method", sequences->Update(ctx_, seq_.uuid, Changed<schema::SequenceUpdate>([](auto& u) {
                                            // The accepted values are case-sensitive: "Auto" can
                                            // be stored, "auto" is refused. The row exists, so the
                                            // refusal comes from the value alone.
                                            u.UploadMethod = schema::UploadMethod("auto");
                                          })),
       "entity: validator failed for field \"Sequence.upload_method\": sequence: invalid enum value for upload_method "
       "field: \"auto\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.err.Message(), c.text + " (in " + path_.string() + ")");
  }
  // These errors already carry the path, yet As must still find the kind underneath.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(As<entity::NotFoundError>(cases[i].err)) << cases[i].name;
  EXPECT_TRUE(As<entity::ValidationError>(cases[3].err));
  EXPECT_EQ(test::SqliteDump(path_), before);
}

}  // namespace
}  // namespace vantrel::sqlite
