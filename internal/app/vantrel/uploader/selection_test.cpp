// Exclusion marks and untrashing on real JSON-file stores.
#include "internal/app/vantrel/uploader/selection.h"

#include <gtest/gtest.h>

#include "internal/pkg/db/jsondb/database.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"

namespace vantrel::app::uploader {
namespace {

const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");

// Gives each test its own directory and one measurement ID, so a listing holds a single record at
// index 0.
class SelectionTest : public testing::Test {
 protected:
  // Writes a store whose only measurement has the given validation and opens it. An Error converts
  // to true when set, so EXPECT_FALSE means that opening succeeded.
  std::shared_ptr<internal::jsondb::Database> Store(const std::string& validation) {
    test::JsonStore s;
    s.measurement = measurement_;
    s.state = test::MeasurementState{};
    s.state->validation = validation;
    const auto dir = test::WriteJsonStore(test::JsonStoreDir(tmp_.Path(), "http://127.0.0.1:1", kProject), s);
    auto db = internal::jsondb::NewDatabase(dir);
    EXPECT_FALSE(db->Open(ctx_));
    return db;
  }
  // Reads from the database anew, which lets the tests compare the stored state with the records
  // changed in memory.
  std::vector<schema::Measurement> List(model::Database& db) {
    auto l = db.Measurement()->List(ctx_, true);
    EXPECT_TRUE(l) << l.error().Message();
    return l ? *l : std::vector<schema::Measurement>{};
  }

  test::TempDir tmp_;
  Uuid measurement_ = Uuid::New();
  Context ctx_ = Context::Background();
};

TEST_F(SelectionTest, UnselectedIsMarkedBrokenAndSetBackAfterwards) {
  // "TRASHED" shows that Restore brings back the exact earlier value and does not simply write
  // "VALID".
  for (const std::string before : {"VALID", "TRASHED"}) {
    SCOPED_TRACE(before);
    auto db = Store(before);
    std::vector<schema::Measurement> listing = List(*db);
    ExclusionMarks marks;
    ASSERT_FALSE(marks.Apply(ctx_, *db, listing, {Uuid::New()}));  // a UUID the store lacks
    EXPECT_TRUE(marks.Excluded(measurement_));
    EXPECT_EQ(listing[0].Validation, schema::kValidationBroken);
    EXPECT_EQ(List(*db)[0].Validation, schema::kValidationBroken);
    // Untrashing passes over what is excluded.
    ASSERT_FALSE(Untrash(ctx_, *db, listing));
    // The "TRASHED" round is the telling one: Apply has already turned the record to "BROKEN", so
    // Untrash no longer recognises it as trashed.
    EXPECT_EQ(List(*db)[0].Validation, schema::kValidationBroken);

    marks.Restore(*db);
    EXPECT_EQ(List(*db)[0].Validation, schema::Validation(before));
  }
}

TEST_F(SelectionTest, SelectedIsLeftAndTrashedBecomesValid) {
  auto db = Store("TRASHED");
  std::vector<schema::Measurement> listing = List(*db);
  ExclusionMarks marks;
  // The selection names the measurement beside an unknown UUID, which has no effect. Apply writes
  // nothing, and the record is still "TRASHED" when Untrash reads it.
  ASSERT_FALSE(marks.Apply(ctx_, *db, listing, {Uuid::New(), measurement_}));
  EXPECT_TRUE(marks.Empty());
  EXPECT_FALSE(marks.Excluded(measurement_));
  ASSERT_FALSE(Untrash(ctx_, *db, listing));
  EXPECT_EQ(listing[0].Validation, schema::kValidationValid);
  EXPECT_EQ(List(*db)[0].Validation, schema::kValidationValid);
}

TEST_F(SelectionTest, FailedWritesNameTheMeasurement) {
  auto db = Store("TRASHED");
  // Listed while the state file is intact, so both calls below have a record to work on.
  std::vector<schema::Measurement> listing = List(*db);
  // A directory where the state file is makes every write fail.
  std::filesystem::remove(db->StatePath());
  // The file had to be removed first, since a directory cannot be created over a regular file.
  std::filesystem::create_directories(db->StatePath());
  ExclusionMarks marks;
  Error err = marks.Apply(ctx_, *db, listing, {Uuid::New()});
  ASSERT_TRUE(err);
  // Only the prefix is compared; the underlying error text after it may vary.
  EXPECT_EQ(err.Message().rfind("failed to exclude measurement " + measurement_.String() + " from upload: ", 0), 0u)
      << err.Message();
  // A mark is recorded only after its write succeeded, so Restore would have nothing to undo.
  EXPECT_TRUE(marks.Empty());
  // The failed Apply left the record at "TRASHED". Had it been changed to "BROKEN", Untrash would
  // skip it and return no error.
  err = Untrash(ctx_, *db, listing);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("failed to untrash measurement " + measurement_.String() + ": ", 0), 0u)
      << err.Message();
}

}  // namespace
}  // namespace vantrel::app::uploader
