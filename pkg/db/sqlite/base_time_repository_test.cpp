// The base-time repository on real files: find, save, update and delete, the
// fields each write touches, and the errors for rows that do not exist.
#include "pkg/db/sqlite/base_time_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/db/sqlite/repository_test_fixture.h"
#include "pkg/entity/errors.h"

namespace vantrel::sqlite {
namespace {

using ::testing::ElementsAre;
using testing::RepositoryTest;

constexpr int64_t kNoon = 1704196800'000000000;  // 2024-01-02T12:00:00Z

// Change sets with the given fields present.
schema::BaseTimeUpdate Uploaded(bool v) {
  schema::BaseTimeUpdate u;
  u.Uploaded = v;
  return u;
}
schema::BaseTimeUpdate At(vantrel::Time t) {
  schema::BaseTimeUpdate u;
  u.BaseTime = t;
  return u;
}

class BaseTimeRepositoryTest : public RepositoryTest {
 protected:
  void SetUp() override {
    m_.base_times = {{.time = kNoon, .type = "EDGE_RTC"}};
    Open({.measurements = {m_}});
  }
  std::vector<std::vector<std::string>> Rows(const std::string& sql) { return test::SqliteRows(path_, sql); }

  test::SqliteMeasurement m_;
};

TEST_F(BaseTimeRepositoryTest, BaseTimeWritesTouchTheirFieldsAndReadBackInTheLocalZone) {
  // A random uuid will do: the store ignores the argument and hands out its one base-time
  // repository.
  auto repo = db_->BaseTime(Uuid::New());
  // An Error converts to true when it carries a failure, so ASSERT_FALSE demands success here. A
  // Result works the other way round and is true when it holds a value.
  ASSERT_FALSE(repo->Update(ctx_, 1, Uploaded(true)));
  EXPECT_EQ(Rows("SELECT time, type, uploaded FROM base_times"),
            (std::vector<std::vector<std::string>>{{std::to_string(kNoon), "EDGE_RTC", "1"}}));
  // A time given in any zone is stored as its instant.
  const vantrel::Time later = vantrel::Time::FromUnixNano(kNoon + 5).In(-5 * 3600);
  // The zone offset of -5 hours changes how the time is shown, not its instant, so the column gets
  // kNoon + 5. Only the time is in this change set; the "1" left by the update before it must
  // survive.
  ASSERT_FALSE(repo->Update(ctx_, 1, At(later)));
  EXPECT_EQ(Rows("SELECT time, uploaded FROM base_times"),
            (std::vector<std::vector<std::string>>{{std::to_string(kNoon + 5), "1"}}));

  // Save assigns the next id; the record's own is not used.
  ASSERT_FALSE(repo->Save(ctx_, m_.uuid,
                          {.ID = 42, .BaseTime = later, .BaseTimeType = schema::kBaseTimeTypeGps, .Uploaded = false}));
  // The fixture's row holds id 1, so the saved row gets 2 although the record said 42.
  auto found = repo->Find(ctx_, 2);
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(found->ID, 2);
  EXPECT_TRUE(found->BaseTime.Equal(later));
  // The expected offset is worked out from the host's own zone, so the check holds wherever the
  // test runs.
  EXPECT_EQ(found->BaseTime.OffsetSeconds(), vantrel::Time::FromUnixNano(kNoon).Local().OffsetSeconds());
  EXPECT_EQ(found->BaseTimeType, schema::kBaseTimeTypeGps);
  EXPECT_FALSE(found->Uploaded);

  // A second base time of one type for one measurement is refused.
  Error again = repo->Save(ctx_, m_.uuid, {.BaseTime = later, .BaseTimeType = schema::kBaseTimeTypeGps});
  // Measurement and type match the row saved above. The failure has to arrive as a
  // ConstraintError, not merely as some error, so that callers can tell a duplicate from other
  // failures.
  ASSERT_TRUE(again);
  EXPECT_TRUE(As<entity::ConstraintError>(again)) << again.Message();

  ASSERT_FALSE(repo->Delete(ctx_, 2));
  EXPECT_EQ(Rows("SELECT id FROM base_times"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(BaseTimeRepositoryTest, MissingRowsAreRefusedAndChangeNothing) {
  const std::string before = test::SqliteDump(path_);
  auto base_times = db_->BaseTime(Uuid::New());
  struct Case {
    std::string name;
    Error err;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"base-time find", base_times->Find(ctx_, 99).error(), "entity: base_time not found"},
      {"base-time update", base_times->Update(ctx_, 99, Uploaded(true)), "entity: base_time not found"},
      {"base-time delete", base_times->Delete(ctx_, 99), "entity: base_time not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.err.Message(), c.text + " (in " + path_.string() + ")");
    EXPECT_TRUE(As<entity::NotFoundError>(c.err));
  }
  EXPECT_EQ(test::SqliteDump(path_), before);
}

}  // namespace
}  // namespace vantrel::sqlite
