// The status rules of one measurement and the rows of the summary.
#include "internal/app/vantrel/uploader/summary.h"

#include <gtest/gtest.h>

namespace vantrel::app::uploader {
namespace {

// The size is set even when it is 0, so Seq(0) carries a present zero, which differs from a
// sequence whose TotalChunkSize was reset.
schema::Sequence Seq(uint64_t size, schema::UploadMethod method = schema::kUploadMethodAuto) {
  schema::Sequence s;
  s.UUID = Uuid::New();
  s.UploadMethod = std::move(method);
  s.TotalChunkSize = size;
  return s;
}

TEST(MeasurementProgressStatus, FirstMatchWins) {
  struct Case {
    std::string name;
    bool completed;
    std::string validation;
    std::vector<schema::Sequence> seqs;
    bool even_if_suspended, even_if_pending;
    MeasurementProgressStatus want;
    int64_t want_size;
  };
  const auto held = Seq(20, schema::kUploadMethodHold);
  const auto exported = Seq(5, schema::kUploadMethodExport);
  schema::Sequence absent = Seq(0);
  absent.TotalChunkSize.reset();
  std::vector<Case> cases = {
      {"completed beats broken", true, "BROKEN", {Seq(10)}, false, false, kStatusUploaded, 0},
      {"broken", false, "BROKEN", {Seq(10)}, false, false, kStatusBroken, 0},
      {"removed", false, "REMOVED", {}, false, false, kStatusRemoved, 0},
      {"trashed", false, "TRASHED", {}, false, false, kStatusTrashed, 0},
      {"data left", false, "VALID", {Seq(10), Seq(7), absent}, false, false, kStatusUploading, 17},
      {"held back not counted", false, "VALID", {Seq(10), held, exported}, false, false, kStatusUploading, 10},
      {"only held back left", false, "VALID", {held, exported}, false, false, kStatusUploading, 25},
      {"held counted when uploading suspended", false, "VALID", {held, exported}, true, false, kStatusUploading, 20},
      {"all switches on", false, "VALID", {held, exported}, true, true, kStatusUploading, 25},
      {"nothing left", false, "VALID", {Seq(0), absent}, false, false, kStatusUploaded, 0},
      {"unknown validation counts as valid", false, "ODD", {Seq(3)}, false, false, kStatusUploading, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schema::Measurement m;
    m.Status.CompletedUploaded = c.completed;
    m.Validation = schema::Validation(c.validation);
    m.Sequences = c.seqs;
    auto [status, size] = MakeMeasurementProgressStatus(c.even_if_suspended, c.even_if_pending, m).value();
    EXPECT_EQ(status, c.want);
    EXPECT_EQ(size, c.want_size);
  }
}

TEST(MeasurementProgressStatus, DataOnlyStoresReadUploadedDataOnly) {
  schema::Measurement m;
  m.Validation = schema::kValidationValid;
  EXPECT_EQ(ProgressStatus(true, false, false, m)->first, kStatusUploadedDataOnly);
  EXPECT_EQ(ProgressStatus(false, false, false, m)->first, kStatusUploaded);
  m.Sequences = {Seq(4)};
  EXPECT_EQ(ProgressStatus(true, false, false, m)->first, kStatusUploading);
}

Progress Message(const std::string& server, const Uuid& project, const std::string& path,
                 std::vector<MeasurementProgress> rows, Error err = {}) {
  Progress p{.DBMeta = {.Path = path, .ServerUrl = server, .ProjectUuid = project, .IsDir = true}, .Measurements = {}, .Err = err};
  // Rows are keyed by their Uuid, so a repeated one within a message would replace the earlier
  // row.
  for (auto& r : rows) p.Measurements[r.Uuid] = r;
  return p;
}

TEST(SummaryBuilder, OneRowPerServerProjectAndMeasurementLatestWins) {
  const Uuid project = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
  const std::string m1 = "aa000000-0000-4000-8000-000000000001";
  const std::string m2 = "bb000000-0000-4000-8000-000000000002";
  const std::string m3 = "cc000000-0000-4000-8000-000000000003";
  const vantrel::Time t0 = vantrel::Time::FromUnix(1000);
  const vantrel::Time t1 = vantrel::Time::FromUnix(2000);

  SummaryBuilder b = NewSummaryBuilder();
  Error first = Error::New("first");
  Error second = Error::New("second");
  b.Update(Message("http://127.0.0.1:8080", project, "/w/a/20240101_000000.000",
                   {{m2, t1, 10, kStatusUploading}, {m1, t1, 0, kStatusExcluded}}, first));
  b.Update(Message("https://other.example", project, "/w/b/20240101_000000.000", {{m1, t0, 0, kStatusUploaded}}));
  ASSERT_EQ(b.Errors().size(), 1u);  // a message without error adds none
  EXPECT_TRUE(b.Errors()[0].SameAs(first));
  b.Update(Message("http://127.0.0.1:8080", project, "/w/a/20240202_000000.000",
                   {{m2, t1, 0, kStatusUploaded}, {m3, {}, 0, kStatusAborted}}, second));
  ASSERT_EQ(b.Errors().size(), 2u);
  EXPECT_TRUE(b.Errors()[1].SameAs(second));

  std::vector<Summary> rows = b.Summarize();
  ASSERT_EQ(rows.size(), 4u);
  // By base time; equal times by key (server URL, project, measurement).
  EXPECT_EQ(rows[0].MeasurementUuid, m3);
  EXPECT_EQ(rows[1].MeasurementUuid, m1);
  EXPECT_EQ(rows[1].ServerHost, "other.example");
  EXPECT_EQ(rows[2].MeasurementUuid, m1);
  EXPECT_EQ(rows[2].ServerHost, "127.0.0.1:8080");
  EXPECT_EQ(rows[2].Status, kStatusExcluded);
  EXPECT_EQ(rows[3].MeasurementUuid, m2);
  EXPECT_EQ(rows[3].Status, kStatusUploaded);  // the later database won
  EXPECT_EQ(rows[3].DatabaseFilename, "20240202_000000.000");
  EXPECT_EQ(rows[3].ProjectUuid, project.String());
  EXPECT_FALSE(HasDataOnlyStatus(rows));
  rows[0].Status = kStatusUploadedDataOnly;
  EXPECT_TRUE(HasDataOnlyStatus(rows));
}

// A server text without a host to extract is shown whole, and the database name is the last part
// of the path. The default project UUID and empty base time must not keep the row out.
TEST(SummaryBuilder, ServerHostFallsBackToTheUrlText) {
  SummaryBuilder b;
  b.Update(Message("not a url", Uuid(), "/x/y.db", {{"u", {}, 0, kStatusUploaded}}));
  ASSERT_EQ(b.Summarize().size(), 1u);
  EXPECT_EQ(b.Summarize()[0].ServerHost, "not a url");
  EXPECT_EQ(b.Summarize()[0].DatabaseFilename, "y.db");
}

}  // namespace
}  // namespace vantrel::app::uploader
