// The rows of the result table as the printer lays them out.
#include "internal/app/vantrel/exec/show_result.h"

#include <gtest/gtest.h>

#include "pkg/encoding/recode/sorter.h"
#include "pkg/log/log.h"

namespace vantrel::exec {
namespace {

using app::uploader::Summary;

// Collects everything the printer writes in one string. It reports all bytes as written with an
// empty error, so the printer sees a writer that never fails.
struct StringWriter final : log::Writer {
  std::string text;
  log::WriteResult Write(std::string_view b) override {
    text.append(b);
    return {b.size(), {}};
  }
};

// Runs the real printer into a string, so the expected texts cover the layout as well as the
// cells. The log level is global, so it is saved before each test and put back afterwards.
class ShowResultTest : public testing::Test {
 protected:
  void SetUp() override {
    level_ = log::CurrentLevel.load();
    log::CurrentLevel = log::LogLevel::Quiet;  // clears only a terminal: the test's output is none
    printer_.Writer = out_;
    // The same column list that the header publishes fixes the order. "database_file" may stay in
    // it when the rows lack that key, as the first test shows.
    printer_.Sorters = {recode::SpecificOrderSorterBuilder({std::begin(kResultColumns), std::end(kResultColumns)})};
  }
  void TearDown() override { log::CurrentLevel = level_; }

  std::shared_ptr<StringWriter> out_ = std::make_shared<StringWriter>();
  printer::Recode printer_;
  log::LogLevel level_{};
};

// The first row has the zero time and an uploading status. The second is 03:04:05.678 UTC held at
// an offset of nine hours, which is 12:04:05 local, so printing 03:04:05Z proves both the
// conversion and the dropped fraction. Its 99 bytes must not appear, because its status is not
// uploading.
const std::vector<Summary> kRows = {
    {.ServerHost = "127.0.0.1:8080",
     .ProjectUuid = "0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01",
     .DatabaseFilename = "20240102_030405.678",
     .MeasurementUuid = "aa000000-0000-4000-8000-000000000001",
     .BaseTime = {},
     .TotalDataSize = 1234,
     .Status = app::uploader::kStatusUploading},
    {.ServerHost = "127.0.0.1:8080",
     .ProjectUuid = "0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01",
     .DatabaseFilename = "20240102_030405.679",
     .MeasurementUuid = "bb000000-0000-4000-8000-000000000002",
     .BaseTime = vantrel::Time::FromUnixNano(1704164645678000000).In(9 * 3600),
     .TotalDataSize = 99,
     .Status = app::uploader::kStatusUploadedDataOnly},
};

// Each column is as wide as the next multiple of four above its longest cell: 15 characters of
// host take 16, 36 of UUID take 40, and the 24 of "uploading... 1234 [byte]" take 28.
TEST_F(ShowResultTest, FullUuidsWithoutDatabaseFile) {
  ShowResult(printer_, false, false, kRows);
  EXPECT_EQ(out_->text,
            "SERVER_HOST     PROJECT_UUID                            MEASUREMENT_UUID                        "
            "BASE_TIME               STATUS                      \n"
            "------------------------------------------------------------------------------------------------"
            "----------------------------------------------------\n"
            "127.0.0.1:8080  0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01    aa000000-0000-4000-8000-000000000001    "
            "0001-01-01T00:00:00Z    uploading... 1234 [byte]    \n"
            "127.0.0.1:8080  0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01    bb000000-0000-4000-8000-000000000002    "
            "2024-01-02T03:04:05Z    uploaded (data only)        \n");
}

// With cut UUIDs the headers are the longest cells and set the widths: PROJECT_UUID has 12
// characters and takes 16, MEASUREMENT_UUID has 16 and takes 20. The 19 characters of a database
// file leave a single space before the time.
TEST_F(ShowResultTest, ShortUuidsWithDatabaseFile) {
  ShowResult(printer_, true, true, kRows);
  EXPECT_EQ(out_->text,
            "SERVER_HOST     PROJECT_UUID    MEASUREMENT_UUID    DATABASE_FILE       BASE_TIME               "
            "STATUS                      \n"
            "------------------------------------------------------------------------------------------------"
            "----------------------------\n"
            "127.0.0.1:8080  0b6a3d2e        aa000000            20240102_030405.678 0001-01-01T00:00:00Z    "
            "uploading... 1234 [byte]    \n"
            "127.0.0.1:8080  0b6a3d2e        bb000000            20240102_030405.679 2024-01-02T03:04:05Z    "
            "uploaded (data only)        \n");
}

// An empty list still reaches the printer as an empty array, which must give no header and no rule
// line.
TEST_F(ShowResultTest, NoRowsPrintNothing) {
  ShowResult(printer_, false, false, {});
  EXPECT_EQ(out_->text, "");
}

}  // namespace
}  // namespace vantrel::exec
