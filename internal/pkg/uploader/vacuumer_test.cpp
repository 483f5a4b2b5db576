// Deletions of the clean-up on real JSON-file stores.
#include "internal/pkg/uploader/vacuumer.h"

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/pkg/uploader/engine_test_fixtures.h"
#include "pkg/db/jsondb/database.h"
#include "pkg/log/log.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"

namespace vantrel::uploader {
namespace {

using test::kNoColour;
using test::LevelGuard;
using testing::HasSubstr;
using testing::Not;

// Fixed rather than random, because the log test expects its first eight characters, `c0ffee00`,
// in the deletion line.
const Uuid kMeasurement = *Uuid::Parse("c0ffee00-1234-4000-8000-000000000001");

class UploaderVacuumerTest : public testing::Test {
 protected:
  // Tests also call this directly to get the measurement back after a deletion. An ASSERT that
  // fails in such a call leaves only SetUp, and the test body runs on.
  void SetUp() override {
    ASSERT_TRUE(kNoColour);
    test::JsonStore store = test::OneMeasurement({test::SequenceDir(Uuid::New(), {{1, "abc"}, {2, "defg"}})});
    store.measurement = kMeasurement;
    dir_ = test::WriteJsonStore(tmp_ / "store", store);
    db_ = test::OpenJsonStore(dir_);
  }

  // A failed listing also gives 0, the same as an empty store, but the EXPECT has by then marked
  // the test as failed.
  size_t Listed() {
    auto list = db_->Measurement()->List(Context::Background(), true);
    EXPECT_TRUE(list.has_value());
    return list ? list->size() : 0;
  }

  test::TempDir tmp_;
  std::filesystem::path dir_;
  std::shared_ptr<model::Database> db_;
};

TEST_F(UploaderVacuumerTest, SwitchesDecideTheCompletedAndIncompleteDeletions) {
  LevelGuard quiet(log::LogLevel::Warn);
  struct Case {
    const char* name;
    bool completed;
    bool incomplete;
    bool use_completed;  // which deletion is asked for
    bool deleted;
  };
  // The two switches are opposite in each row, so a method that read the other one's switch would
  // fail: in the first row VacuumCompletedMeasurement would see true and delete.
  const Case cases[] = {
      {"completed, switch off", false, true, true, false},
      {"completed, switch on", true, false, true, true},
      {"incomplete, switch off", true, false, false, false},
      {"incomplete, switch on (the upload command's setting)", false, true, false, true},
  };
  for (const Case& c : cases) {
    // The second row deletes the only measurement, so each row starts from a newly written store;
    // otherwise the count of 1 below would fail in the third.
    SetUp();
    ASSERT_EQ(Listed(), 1u) << c.name;
    Vacuumer v{db_, c.completed, c.incomplete, {}};
    Error err = c.use_completed ? v.VacuumCompletedMeasurement(Context::Background(), kMeasurement)
                                : v.VacuumIncompleteMeasurement(Context::Background(), kMeasurement);
    ASSERT_FALSE(err) << c.name << ": " << err.Message();
    EXPECT_EQ(Listed(), c.deleted ? 0u : 1u) << c.name;
  }
}

TEST_F(UploaderVacuumerTest, DeletionIsLoggedAtDebugOnly) {
  // Both switches are off and the deletion still happens, since VacuumMeasurement reads neither
  // them nor the validation set; choosing what to delete is up to its caller.
  Vacuumer v{db_, false, false, {schema::kValidationBroken}};
  std::string at_info;
  {
    LevelGuard info(log::LogLevel::Info);
    testing::internal::CaptureStdout();
    ASSERT_FALSE(v.VacuumMeasurement(Context::Background(), kMeasurement, kVacuumReasonInvalidMeasurement));
    at_info = testing::internal::GetCapturedStdout();
  }
  // The match is exact, so a line of any level printed to stdout during the deletion would fail
  // here, not just the debug one.
  EXPECT_EQ(at_info, "");
  EXPECT_EQ(Listed(), 0u);

  SetUp();
  LevelGuard debug(log::LogLevel::Debug);
  testing::internal::CaptureStdout();
  ASSERT_FALSE(v.VacuumMeasurement(Context::Background(), kMeasurement, kVacuumReasonInvalidMeasurement));
  std::string at_debug = testing::internal::GetCapturedStdout();
  EXPECT_THAT(at_debug,
              HasSubstr("DEBUG [")) << at_debug;
  EXPECT_THAT(at_debug, HasSubstr(": uploader vacuum measurement `c0ffee00` deleted due to `invalid measurement`\n"));
}

TEST_F(UploaderVacuumerTest, CleanUpBySizeAsksTheStore) {
  // Info is the highest level that still lets both messages through: the notice is logged at Info,
  // the cleanup line at Warn.
  LevelGuard info(log::LogLevel::Info);
  Vacuumer v{db_, false, false, {}};
  testing::internal::CaptureStdout();
  // The store still holds its measurement after a limit of one byte, and no error comes back:
  // VacuumForSize passes on the store's answer and doesn't check that the size was reached.
  Error err = v.VacuumForSize(Context::Background(), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(err) << err.Message();
  EXPECT_THAT(out, HasSubstr("WARN [")) << out;
  EXPECT_THAT(out, HasSubstr(": uploader vacuum database cleanup starting due to capacity limit\n"));
  EXPECT_THAT(out, HasSubstr(": uploader vacuum to avoid automatic deletion, please remove unnecessary "
                             "measurements or increase database size\n"));
  EXPECT_EQ(Listed(), 1u);  // the JSON-file store keeps its measurement

  EXPECT_FALSE(v.PerformSQLiteVacuum(Context::Background()));  // a no-op on this store
}

}  // namespace
}  // namespace vantrel::uploader
