// The measurement repository on real files: listing with and without the
// edges and its order, the conversion of every column, stored values outside
// their sets, find, save, update and delete with their errors.
#include "pkg/db/sqlite/measurement_repository.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/db/sqlite/repository_test_fixture.h"
#include "pkg/entity/errors.h"

namespace vantrel::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Changed;
using testing::RepositoryTest;

// The digit separator splits whole seconds from the nine digits of nanoseconds.
constexpr int64_t kNoon = 1704196800'000000000;  // 2024-01-02T12:00:00Z
constexpr int64_t kHour = 3600'000000000;

// Fields other than the base times keep the helper's defaults. Each call yields a measurement with
// its own UUID, whereas copies of one result share it.
test::SqliteMeasurement WithBaseTimes(std::vector<test::SqliteBaseTime> base_times) {
  test::SqliteMeasurement m;
  m.base_times = std::move(base_times);
  return m;
}


// Keeps the order of the list, so callers can check the sorting with ElementsAre.
std::vector<Uuid> Uuids(const std::vector<schema::Measurement>& list) {
  std::vector<Uuid> out;
  for (const auto& m : list) out.push_back(m.UUID);
  return out;
}

using MeasurementListTest = RepositoryTest;

TEST_F(MeasurementListTest, WithEdgesSortsByTheFirstLoadedBaseTimeWhateverItsType) {
  const auto noon = WithBaseTimes({{.time = kNoon, .type = "EDGE_RTC"}});
  // A measurement without base times has nothing to sort by and is expected ahead of all dated
  // ones.
  const auto none = WithBaseTimes({});
  // Its own type is NTP, but the first loaded base time (GPS) decides.
  auto eleven = WithBaseTimes({{.time = kNoon - kHour, .type = "GPS"}, {.time = kNoon + kHour, .type = "NTP"}});
  // The NTP base time is 13:00 and the GPS one 11:00. Sorting by the measurement's own type would
  // put it after noon, while sorting by the first loaded one puts it before.
  eleven.base_time_type = "NTP";
  // The stored order differs from the expected one, so a list that was not sorted at all would
  // fail.
  Open({.measurements = {noon, none, eleven}});
  auto list = db_->Measurement()->List(ctx_, true);
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_THAT(Uuids(*list), ElementsAre(none.uuid, eleven.uuid, noon.uuid));
  EXPECT_EQ((*list)[1].BaseTimes.size(), 2u);

  auto plain = db_->Measurement()->List(ctx_, false);
  ASSERT_TRUE(plain);
  // Without the flag no order is promised, so only the set of ids is compared.
  EXPECT_THAT(Uuids(*plain), ::testing::UnorderedElementsAre(none.uuid, eleven.uuid, noon.uuid));
  for (const auto& m : *plain) {
    EXPECT_THAT(m.BaseTimes, IsEmpty());
    EXPECT_THAT(m.Sequences, IsEmpty());
  }
}

TEST_F(MeasurementListTest, ListingRunsOneStatementPerTable) {
  std::vector<test::SqliteMeasurement> ms(50, WithBaseTimes({{.time = kNoon}}));
  for (auto& m : ms) {
    // The vector was filled with copies of one measurement, so each needs a new UUID before it can
    // be stored as its own row.
    m.uuid = Uuid::New();
    m.sequences = {test::SqliteSequence{.chunks = {"a"}}, test::SqliteSequence{}};
  }
  Open({.measurements = ms}, true);
  Result<std::vector<schema::Measurement>> list;
  auto lines = Traced([&] { list = db_->Measurement()->List(ctx_, true); });
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 50u);
  // Loading the edges row by row would take a base-time and a sequence query for each of the 50
  // measurements, about 101 statements. Three lines show that each table is read once for the
  // whole list. The count is asserted before the lines are indexed.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("FROM \"measurements\""));
  EXPECT_THAT(lines[1], ::testing::HasSubstr("FROM \"base_times\""));
  EXPECT_THAT(lines[2], ::testing::HasSubstr("FROM \"sequences\""));
}

TEST_F(MeasurementListTest, EveryColumnReachesItsField) {
  // Loaded times carry the local zone, so the zone is fixed to one with a constant offset of nine
  // hours. tzset makes the C library take up the changed variable.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  // The extra 123 ns would be lost if the conversion went through a coarser unit than nanoseconds.
  test::SqliteMeasurement m = WithBaseTimes({{.time = kNoon + 123, .type = "GPS", .uploaded = true}});
  m.name = "walk";  // description stays NULL
  m.tag = R"({"k":1})";
  m.base_time_type = "GPS";
  m.ended = true;
  m.collection_state = "COMPLETED";
  // Only three of the five upload flags are set; those for ended and completed stay false. A flag
  // read from one of their columns by mistake would then show.
  m.id_uploaded = true;
  m.name_and_description_uploaded = true;
  m.tag_uploaded = true;
  m.validation = "TRASHED";
  // The chunks hold 4 + 2 = 6 bytes in 2 pieces, the totals checked below. The 7 data points
  // differ from the final sequence number 6, so swapping those two fields would be noticed.
  test::SqliteSequence held{.total_data_points = 7, .expected_final_sequence_number = 6, .upload_method = "Hold",
                            .chunks = {"abcd", "ef"}};
  m.sequences = {held};
  Open({.layout = test::SqliteLayout::kCurrent, .measurements = {m}});
  auto list = db_->Measurement()->List(ctx_, true);
  ASSERT_TRUE(list) << list.error().Message();
  ASSERT_EQ(list->size(), 1u);
  const schema::Measurement& got = (*list)[0];
  EXPECT_EQ(got.UUID, m.uuid);
  EXPECT_EQ(got.EdgeUUID, m.edge);
  EXPECT_EQ(got.Name, "walk");
  EXPECT_EQ(got.Description, "");
  EXPECT_TRUE(got.Tag.is_null());  // never read
  EXPECT_EQ(got.BaseTimeType, schema::kBaseTimeTypeGps);
  EXPECT_TRUE(got.Ended);
  EXPECT_EQ(got.CollectionState, schema::kCollectionStateCompleted);
  EXPECT_TRUE(got.Status.IDUploaded);
  EXPECT_TRUE(got.Status.NameAndDescriptionUploaded);
  EXPECT_FALSE(got.Status.EndedUploaded);
  EXPECT_TRUE(got.Status.TagUploaded);
  EXPECT_FALSE(got.Status.CompletedUploaded);
  EXPECT_EQ(got.Validation, schema::kValidationTrashed);
  EXPECT_FALSE(got.ReadyToUploadNameAndDescription);
  ASSERT_EQ(got.BaseTimes.size(), 1u);
  EXPECT_EQ(got.BaseTimes[0].ID, 1);
  EXPECT_EQ(got.BaseTimes[0].BaseTime.UnixNano(), kNoon + 123);
  EXPECT_EQ(got.BaseTimes[0].BaseTime.OffsetSeconds(), 9 * 3600);  // the local zone
  EXPECT_EQ(got.BaseTimes[0].BaseTimeType, schema::kBaseTimeTypeGps);
  EXPECT_TRUE(got.BaseTimes[0].Uploaded);
  ASSERT_EQ(got.Sequences.size(), 1u);
  EXPECT_EQ(got.Sequences[0].UUID, held.uuid);
  EXPECT_EQ(got.Sequences[0].TotalDataPoints, 7u);
  EXPECT_EQ(got.Sequences[0].ExpectedFinalSequenceNumber, 6u);
  EXPECT_EQ(got.Sequences[0].UploadMethod, schema::kUploadMethodHold);
  EXPECT_EQ(got.Sequences[0].TotalChunkSize, std::optional<uint64_t>(6));
  EXPECT_EQ(got.Sequences[0].TotalChunkCount, std::optional<uint64_t>(2));
  // The zone is a setting of the whole process, so it is removed again for the tests that follow.
  unsetenv("TZ");
  tzset();
}

TEST_F(MeasurementListTest, StoredValuesOutsideTheirSetsFailNamingRowColumnAndValue) {
  auto m = WithBaseTimes({{.time = kNoon, .type = "EDGE_RTC"}});
  Open({.measurements = {m}});
  struct Case {
    std::string sql;
    std::string error;
  };
  // The values differ from valid ones only in case, or are empty, so reading has to match the
  // stored text exactly and may not treat an empty text as a default.
  const std::vector<Case> cases = {
      {"UPDATE measurements SET validation = 'valid'",
       "measurements row " + m.uuid.String() + ": column validation: unexpected value for measurement.Validation: valid"},
      {"UPDATE measurements SET validation = ''",
       "measurements row " + m.uuid.String() + ": column validation: unexpected value for measurement.Validation: "},
      {"UPDATE base_times SET type = 'gps'", "base_times row 1: column type: unexpected base time type: gps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // All cases share one store, so both columns are set back to valid values before each of them.
    test::SqliteRows(path_, "UPDATE measurements SET validation = 'VALID'");
    test::SqliteRows(path_, "UPDATE base_times SET type = 'EDGE_RTC'");
    test::SqliteRows(path_, c.sql);
    const std::string before = test::SqliteDump(path_);
    auto list = db_->Measurement()->List(ctx_, true);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().Message(), c.error + " (in " + path_.string() + ")");
    // Find loads the base times even when sequences are not wanted, so the bad base-time type
    // fails here too.
    auto found = db_->Measurement()->Find(ctx_, m.uuid, false);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().Message(), c.error + " (in " + path_.string() + ")");
    EXPECT_EQ(test::SqliteDump(path_), before);
  }
  // Without the edges the base times are not read.
  auto plain = db_->Measurement()->List(ctx_, false);
  // The last case's invalid base-time type is still stored at this point, while the measurement's
  // own columns are valid again. The plain list therefore succeeds only because it leaves the base
  // times unread.
  EXPECT_TRUE(plain) << plain.error().Message();
}

TEST_F(MeasurementListTest, FindLoadsBaseTimesAndSequencesOnlyWhenAsked) {
  auto m = WithBaseTimes({{.time = kNoon}});
  m.sequences = {test::SqliteSequence{}};
  Open({.measurements = {m}});
  auto without = db_->Measurement()->Find(ctx_, m.uuid, false);
  ASSERT_TRUE(without) << without.error().Message();
  EXPECT_EQ(without->BaseTimes.size(), 1u);
  EXPECT_THAT(without->Sequences, IsEmpty());
  auto with = db_->Measurement()->Find(ctx_, m.uuid, true);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->Sequences.size(), 1u);
  auto missing = db_->Measurement()->Find(ctx_, Uuid::New(), true);
  ASSERT_FALSE(missing);
  // The path is added to the message without hiding the error's type, so callers can still tell a
  // missing row from other failures.
  EXPECT_TRUE(As<entity::NotFoundError>(missing.error()));
  EXPECT_EQ(missing.error().Message(), "entity: measurement not found (in " + path_.string() + ")");
}

using MeasurementWriteTest = RepositoryTest;

TEST_F(MeasurementWriteTest, UpdateWritesExactlyThePresentFields) {
  auto m = WithBaseTimes({{.time = kNoon}});
  m.collection_state = "COLLECTING";
  m.name = "walk";
  Open({.measurements = {m, WithBaseTimes({})}});
  // Reads the raw row in column order, past the repository, so the indexes below are column
  // positions. at(0) throws if the row is missing.
  auto row = [&] {
    return test::SqliteRows(path_, "SELECT * FROM measurements WHERE id = '" + m.uuid.String() + "'").at(0);
  };
  const std::vector<std::string> before = row();
  // The second measurement is a control: its values are compared again at the end, to catch an
  // update that is not limited to one id.
  const std::string others = test::SqliteValue(path_, "SELECT group_concat(validation || base_time_type) FROM "
                                                      "measurements WHERE id <> '" + m.uuid.String() + "'");

  ASSERT_FALSE(db_->Measurement()->Update(ctx_, m.uuid, Changed<schema::MeasurementUpdate>([](auto& u) { u.Validation = schema::kValidationBroken; })));
  std::vector<std::string> want = before;
  // Validation is the last of the 14 columns. All others must equal the earlier row, so an absent
  // field may not be written as a default.
  want[13] = "BROKEN";
  EXPECT_EQ(row(), want);

  // A present empty collection state clears the column; the flag of name
  // and description lives in base_time_type_uploaded.
  ASSERT_FALSE(db_->Measurement()->Update(ctx_, m.uuid, Changed<schema::MeasurementUpdate>([](auto& u) {
    u.BaseTimeType = schema::kBaseTimeTypeNtp;
    u.Ended = true;
    // An optional that holds an empty state is not the same as an absent one: the former turns the
    // stored COLLECTING into NULL, the latter would leave it alone.
    u.CollectionState = schema::CollectionState();
    u.IDUploaded = true;
    u.NameAndDescriptionUploaded = true;
    u.EndedUploaded = true;
    u.TagUploaded = true;
    u.CompletedUploaded = true;
    u.Validation = schema::kValidationValid;
  })));
  // The name is still "walk", and description and tag are still NULL, because the update had no
  // value for them.
  EXPECT_EQ(row(), (std::vector<std::string>{m.uuid.String(), m.edge.String(), "walk", "NULL", "NULL", "NTP", "1",
                                             "NULL", "1", "1", "1", "1", "1", "VALID"}));
  auto found = db_->Measurement()->Find(ctx_, m.uuid, false);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->CollectionState, schema::CollectionState());
  EXPECT_TRUE(found->Status.NameAndDescriptionUploaded);
  EXPECT_EQ(test::SqliteValue(path_, "SELECT group_concat(validation || base_time_type) FROM measurements WHERE id "
                                     "<> '" + m.uuid.String() + "'"),
            others);
}

TEST_F(MeasurementWriteTest, RefusedWritesChangeNothing) {
  auto m = WithBaseTimes({{.time = kNoon}});
  Open({.measurements = {m}});
  const std::string before = test::SqliteDump(path_);
  struct Case {
    std::string name;
    Error err;
    std::string text;
  };
  schema::Measurement existing;
  // Only the id has to collide; the valid type lets the save get past the validators and as far as
  // the database.
  existing.UUID = m.uuid;
  existing.BaseTimeType = schema::kBaseTimeTypeGps;
  schema::Measurement bad_type;
  bad_type.UUID = Uuid::New();
  bad_type.BaseTimeType = schema::BaseTimeType("SUNDIAL");
  const Uuid missing = Uuid::New();
  // The calls run while this list is being built, in the order written. By the time the loop
  // starts, all the refused writes have happened, and one comparison at the end covers them.
  const std::vector<Case> cases = {
      {"update of a missing row", db_->Measurement()->Update(ctx_, missing, Changed<schema::MeasurementUpdate>([](auto& u) { u.Ended = true; })),
       "entity: measurement not found"},
      {"delete of a missing row", db_->Measurement()->Delete(ctx_, missing), "entity: measurement not found"},
      {"validation outside its set",
       db_->Measurement()->Update(ctx_, m.uuid, Changed<schema::MeasurementUpdate>([](auto& u) { u.Validation = schema::Validation("GONE"); })),
       "entity: validator failed for field \"Measurement.validation\": measurement: invalid enum value for "
       "validation field: \"GONE\""},
      {"collection state outside its set",
       db_->Measurement()->Update(ctx_, m.uuid,
                                  Changed<schema::MeasurementUpdate>([](auto& u) { u.CollectionState = schema::CollectionState("DONE"); })),
       "entity: validator failed for field \"Measurement.collection_state\": measurement: invalid enum value for "
       "collection_state field: \"DONE\""},
      {"save of an existing id", db_->Measurement()->Save(ctx_, existing), ""},
      {"save of a type outside its set", db_->Measurement()->Save(ctx_, bad_type),
       "entity: validator failed for field \"Measurement.base_time_type\": measurement: invalid enum value for "
       "base_time_type field: \"SUNDIAL\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.err);
    // An empty text means that the exact message is not checked. The save of an existing id is
    // judged by its error type below.
    if (!c.text.empty()) {
      EXPECT_EQ(c.err.Message(), c.text + " (in " + path_.string() + ")");
    }
  }
  // These indexes follow the order of the cases: 0 is the missing row, 2 the bad validation and 4
  // the existing id. Inserting a case means adjusting them.
  EXPECT_TRUE(As<entity::NotFoundError>(cases[0].err));
  EXPECT_TRUE(As<entity::ValidationError>(cases[2].err));
  EXPECT_TRUE(As<entity::ConstraintError>(cases[4].err)) << cases[4].err.Message();
  EXPECT_EQ(test::SqliteDump(path_), before);
}

TEST_F(MeasurementWriteTest, SaveWritesItsFieldsAndTheDefaults) {
  Open({});
  schema::Measurement m;
  m.UUID = Uuid::New();
  m.EdgeUUID = Uuid::New();
  m.BaseTimeType = schema::kBaseTimeTypeManual;
  m.Status.NameAndDescriptionUploaded = true;
  m.Status.IDUploaded = true;  // not written
  m.Ended = true;              // not written
  m.Validation = schema::kValidationBroken;  // not written
  m.BaseTimes.resize(1);  // saved through their own repository
  ASSERT_FALSE(db_->Measurement()->Save(ctx_, m));
  // Name and description are stored as empty texts, not NULL. The single "1" is the
  // name-and-description flag; ended, the id flag and validation show the defaults although the
  // measurement had other values.
  EXPECT_EQ(test::SqliteRows(path_, "SELECT * FROM measurements"),
            (std::vector<std::vector<std::string>>{{m.UUID.String(), m.EdgeUUID.String(), "", "", "NULL", "MANUAL", "0",
                                                    "NULL", "0", "1", "0", "0", "0", "VALID"}}));
  // The measurement was given one base time, so a zero here shows that Save does not write its
  // edges.
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM base_times"), "0");
  EXPECT_EQ(test::SqliteValue(path_, "SELECT typeof(name) FROM measurements"), "text");
}

TEST_F(MeasurementWriteTest, DeleteTakesBaseTimesSequencesAndChunksAlong) {
  auto gone = WithBaseTimes({{.time = kNoon}});
  gone.sequences = {test::SqliteSequence{.chunks = {"a", "b"}}};
  // The second measurement has rows in every table too, so a delete that reached too far would
  // lower the counts below the expected ones.
  auto kept = WithBaseTimes({{.time = kNoon}});
  kept.sequences = {test::SqliteSequence{.chunks = {"c"}}};
  Open({.measurements = {gone, kept}});
  ASSERT_FALSE(db_->Measurement()->Delete(ctx_, gone.uuid));
  auto list = db_->Measurement()->List(ctx_, true);
  ASSERT_TRUE(list);
  EXPECT_THAT(Uuids(*list), ElementsAre(kept.uuid));
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM base_times"), "1");
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM sequences"), "1");
  // Of the chunks a, b and c only c is left, so the delete went through the sequences down to
  // their chunks.
  EXPECT_EQ(test::SqliteValue(path_, "SELECT group_concat(chunk) FROM chunks"), "c");
}

// The store is called from the engine's workers, the request workers' hooks
// and the driver at once: every call is served whole, one at a time.
TEST_F(MeasurementWriteTest, ConcurrentCallsAreServedOneAtATime) {
  // Eight measurements with two sequences of 50 chunks each give 800 chunks of 100 bytes, and each
  // measurement gets a worker of its own.
  std::vector<test::SqliteMeasurement> ms;
  for (int i = 0; i < 8; ++i) {
    auto m = WithBaseTimes({{.time = kNoon + i}});
    for (int s = 0; s < 2; ++s) {
      test::SqliteSequence seq;
      for (int c = 0; c < 50; ++c) seq.chunks.push_back(std::string(100, static_cast<char>('a' + c % 26)));
      m.sequences.push_back(seq);
    }
    ms.push_back(m);
  }
  Open({.measurements = ms});
  std::vector<std::jthread> workers;
  // The workers only count failures, and the test checks the number once they have finished.
  std::atomic<int> failures{0};
  for (size_t i = 0; i < ms.size(); ++i) {
    // i is captured by value because the loop moves on while the thread runs. The reference into
    // ms stays valid because the vector is no longer changed.
    workers.emplace_back([&, i] {
      const test::SqliteMeasurement& m = ms[i];
      schema::BaseTimeUpdate uploaded;
      uploaded.Uploaded = true;
      for (const test::SqliteSequence& s : m.sequences) {
        auto list = db_->Chunk(m.uuid)->List(ctx_, s.uuid);
        if (!list) {
          ++failures;
          continue;
        }
        // Works in batches of seven ids: 50 chunks give seven full batches and a last one with a
        // single id, which the std::min below cuts to size.
        for (size_t at = 0; at < list->size(); at += 7) {
          std::vector<uint64_t> ids;
          for (size_t k = at; k < std::min(list->size(), at + 7); ++k) ids.push_back((*list)[k].ID);
          auto blobs = db_->Chunk(m.uuid)->Find(ctx_, s.uuid, ids);
          // The order of the conditions matters: the chunks are read and counted before Delete
          // removes them, and Delete is skipped if the read failed. A true result from Delete is
          // an error.
          if (!blobs || blobs->size() != ids.size() || db_->Chunk(m.uuid)->Delete(ctx_, s.uuid, ids)) ++failures;
        }
      }
      // Every measurement has exactly one base time, and their row ids count up from 1 in the
      // order stored, so worker 0 updates row 1 and worker 7 row 8.
      if (db_->BaseTime(m.uuid)->Update(ctx_, 1 + static_cast<int64_t>(i), uploaded)) ++failures;
      if (db_->Measurement()->Update(ctx_, m.uuid, Changed<schema::MeasurementUpdate>([](auto& u) { u.CompletedUploaded = true; }))) ++failures;
    });
  }
  // A ninth thread lists everything while the others delete and update, so reads of the whole
  // store mix with the writes.
  workers.emplace_back([&] {
    for (int k = 0; k < 20; ++k) {
      if (!db_->Measurement()->List(ctx_, true)) ++failures;
    }
  });
  // Destroying the jthreads joins them. This has to happen before the checks, and also before
  // failures goes out of scope, since it is declared after workers and would be destroyed first.
  workers.clear();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM chunks"), "0");
  // The totals are kept in step with the chunks table, so after the last delete every sequence
  // must be back at 0 bytes and 0 chunks. A lost update would leave a remainder.
  EXPECT_EQ(test::SqliteValue(path_, "SELECT sum(total_chunk_size) + sum(total_chunk_count) FROM sequences"), "0");
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM measurements WHERE completed_uploaded = 1"), "8");
  EXPECT_EQ(test::SqliteValue(path_, "SELECT count(*) FROM base_times WHERE uploaded = 1"), "8");
}

}  // namespace
}  // namespace vantrel::sqlite
