// The measurement, base-time and sequence repositories of the JSON-file store
// on real export trees.
#include "pkg/db/jsondb/measurement_repository.h"

#include <stdlib.h>
#include <time.h>

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/db/jsondb/database.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"

namespace vantrel::jsondb {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using namespace test;

// Goes only into the store's path, by way of JsonStoreDir; none of the tests looks anything up by
// it.
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
// The three UUIDs start with 1, 2 and 3, so their directories sort by name as A, B, C, which the
// order checks rely on.
const Uuid kSeqA = *Uuid::Parse("1a000000-0000-4000-8000-000000000001");
const Uuid kSeqB = *Uuid::Parse("2b000000-0000-4000-8000-000000000002");
const Uuid kSeqC = *Uuid::Parse("3c000000-0000-4000-8000-000000000003");

// Gives each test a temporary directory and a Database that is not opened yet. A test opens it
// with Build when a JsonStore describes the whole tree, or writes its files first and then calls
// OpenStore. Errors convert to true on failure, so ASSERT_FALSE and EXPECT_FALSE around a call
// mean that it succeeded.
class MeasurementStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // POSIX zone strings count hours west of UTC, so CET-1 is one hour ahead of it. It has no
    // summer-time rule, so the offset is 3600 seconds at every date, and the expected local time
    // does not depend on the machine.
    setenv("TZ", "CET-1", 1);
    // Makes the C library take up the changed variable now.
    tzset();
  }

  // Writes the store's files and opens the store over them.
  void Build(const JsonStore& store) {
    WriteJsonStore(dir_, store);
    OpenStore();
  }
  // A failing ASSERT leaves only this helper; the calling test would run on, with the failure
  // recorded.
  void OpenStore() {
    db_.DBPath = dir_;
    ASSERT_FALSE(db_.Open(ctx_));
  }
  // Parsed values compare without regard to key order or white space. Tests that check the layout
  // itself compare the text from ReadTextFile instead.
  nlohmann::json Stored(const std::filesystem::path& p) {
    return nlohmann::json::parse(ReadTextFile(p));
  }

  // The order of the members matters: dir_ is built from tmp_.Path(), so tmp_ must come first.
  // Destruction runs backwards, so db_ is gone before tmp_ is.
  TempDir tmp_;
  std::filesystem::path dir_ = JsonStoreDir(tmp_.Path(), "https://example.test", kProject);
  Database db_;
  Context ctx_ = Context::Background();
};

// Covers the full read path: one file for the measurement, one directory per sequence, and
// directory entries that have to be passed over.
TEST_F(MeasurementStoreTest, ListReadsTheMeasurementWithBaseTimesAndSequences) {
  JsonStore store;
  store.base_time_type = "NTP";
  // The fields are id, Unix nanoseconds, type and uploaded flag. The first record has time 0,
  // which must come back as the zero time and not as 1970.
  store.base_times = {{1, 0, "EDGE_RTC", true}, {2, 1700000000123456789, "NTP", false}};
  // Written out of name order; listed in name order.
  store.sequences = {SequenceDir(kSeqC, {}, 3, 30), SequenceDir(kSeqA, {}, 1, 10),
                     SequenceDir(kSeqB, {}, 2, 20)};
  // Build is not used here because the extra entries below should be in place before the store is
  // opened.
  WriteJsonStore(dir_, store);
  // Entries that are no sequences of this store.
  std::filesystem::create_directories(dir_ / "4d000000-0000-4000-8000-000000000004");  // no file
  // The name is not a UUID, so the entry does not count even though it holds a sequence.json.
  WriteTextFile(dir_ / "notes" / "sequence.json", "{}");
  // The name is a valid UUID, but the entry is a plain file and no directory.
  WriteTextFile(dir_ / "6f000000-0000-4000-8000-000000000006", "a file");
  // A directory named by another form of its UUID is that sequence.
  WriteTextFile(dir_ / "5E000000-0000-4000-8000-000000000005" / "sequence.json",
                R"({"sequence_uuid":"5e000000-0000-4000-8000-000000000005"})");
  OpenStore();

  auto list = db_.Measurement()->List(ctx_, true);
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  ASSERT_EQ(list->size(), 1u);
  const schema::Measurement& m = (*list)[0];
  EXPECT_EQ(m.UUID, store.measurement);
  EXPECT_EQ(m.EdgeUUID, store.edge);
  EXPECT_EQ(m.BaseTimeType, schema::kBaseTimeTypeNtp);
  EXPECT_TRUE(m.Name.empty());
  EXPECT_TRUE(m.Tag.is_null());
  EXPECT_FALSE(m.Status.IDUploaded);

  ASSERT_EQ(m.BaseTimes.size(), 2u);
  EXPECT_EQ(m.BaseTimes[0].ID, 1);
  EXPECT_TRUE(m.BaseTimes[0].BaseTime.IsZero());
  EXPECT_TRUE(m.BaseTimes[0].Uploaded);
  // The value is far above 2^53, so a detour through a double would change its last digits.
  // Equality shows that the nanoseconds are read as an integer.
  EXPECT_EQ(m.BaseTimes[1].BaseTime.UnixNano(), 1700000000123456789);
  EXPECT_EQ(m.BaseTimes[1].BaseTime.OffsetSeconds(), 3600);  // local time
  EXPECT_EQ(m.BaseTimes[1].BaseTimeType, schema::kBaseTimeTypeNtp);

  // Three sequences come from the JsonStore and one from the directory 5E...; the entries 4d...,
  // notes and 6f... add nothing. The order is by name, with 5E... last.
  ASSERT_EQ(m.Sequences.size(), 4u);
  EXPECT_EQ(m.Sequences[0].UUID, kSeqA);
  EXPECT_EQ(m.Sequences[1].UUID, kSeqB);
  EXPECT_EQ(m.Sequences[2].UUID, kSeqC);
  EXPECT_EQ(m.Sequences[3].UUID, *Uuid::Parse("5e000000-0000-4000-8000-000000000005"));
  // The counts 3 and 30 were given to kSeqC, which was written first and is listed third, so the
  // counts moved together with their UUID.
  EXPECT_EQ(m.Sequences[2].TotalDataPoints, 3u);
  EXPECT_EQ(m.Sequences[2].ExpectedFinalSequenceNumber, 30u);
  // The file holds neither an upload method nor chunk totals, so reading fills in Auto and leaves
  // the totals absent.
  EXPECT_EQ(m.Sequences[2].UploadMethod, schema::kUploadMethodAuto);
  EXPECT_FALSE(m.Sequences[2].TotalChunkSize.has_value());
  EXPECT_FALSE(m.Sequences[2].TotalChunkCount.has_value());

  // The flag governs the sequences alone: with false the base times are still filled in, as they
  // lie in measurement.json itself.
  auto without = db_.Measurement()->Find(ctx_, Uuid(), false);
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE(without->Sequences.empty());
  EXPECT_EQ(without->BaseTimes.size(), 2u);
}

// The same missing file is an ordinary empty result for List, but kErrNotFound for calls that need
// the measurement or its base times.
TEST_F(MeasurementStoreTest, MissingMeasurementFileIsNotFoundButAnEmptyList) {
  OpenStore();
  EXPECT_TRUE(std::filesystem::is_directory(dir_));  // Open made it
  auto list = db_.Measurement()->List(ctx_, true);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());

  EXPECT_TRUE(db_.Measurement()->Find(ctx_, Uuid(), true).error().SameAs(kErrNotFound));
  // Even an update that sets no field has to read the file first, so it fails as well.
  EXPECT_TRUE(db_.Measurement()->Update(ctx_, Uuid(), {}).SameAs(kErrNotFound));
  EXPECT_TRUE(db_.BaseTime(Uuid())->Find(ctx_, 1).error().SameAs(kErrNotFound));
  EXPECT_TRUE(db_.BaseTime(Uuid())->Save(ctx_, Uuid(), {}).SameAs(kErrNotFound));
  // Here the whole file is missing. With the file present, deleting an id that is not in it
  // succeeds, as BaseTimesAreSavedUpdatedAndDeletedById shows.
  EXPECT_TRUE(db_.BaseTime(Uuid())->Delete(ctx_, 1).SameAs(kErrNotFound));
  EXPECT_EQ(db_.Measurement()->Find(ctx_, Uuid(), true).error().Message(), "measurement not found");
}

// Runs List over broken files. A fault in measurement.json is reported as it is, while one in a
// sequence file gets "reading sequence" and the directory's UUID in front.
TEST_F(MeasurementStoreTest, BadStoredDataFailsWithItsReason) {
  struct Case {
    std::string measurement;     // text of measurement.json
    // When this is empty no sequence file is written, so the error must come from
    // measurement.json.
    std::string sequence;        // text of sequence.json of kSeqA, if any
    std::string want_prefix;
  };
  // The expected texts stop after a colon because the parser's own wording follows. In the last
  // case -3 does not fit the unsigned count, so decoding fails with "json: " before the absent
  // sequence_uuid is looked at.
  const Case cases[] = {
      {R"({"measurement_uuid":"nope","edge_uuid":"2b000000-0000-4000-8000-000000000002"})", "",
       "invalid measurement_uuid \"nope\": "},
      {R"({"measurement_uuid":"2b000000-0000-4000-8000-000000000002","edge_uuid":""})", "",
       "invalid edge_uuid \"\": "},
      {R"({"measurement_uuid":)", "", "json: "},
      {R"({"measurement_uuid":"2b000000-0000-4000-8000-000000000002","edge_uuid":"2b000000-0000-4000-8000-000000000002"})",
       R"({"sequence_uuid":"bad"})",
       "reading sequence 1a000000-0000-4000-8000-000000000001: invalid sequence_uuid \"bad\": "},
      {R"({"measurement_uuid":"2b000000-0000-4000-8000-000000000002","edge_uuid":"2b000000-0000-4000-8000-000000000002"})",
       R"({"total_data_points":-3})",
       "reading sequence 1a000000-0000-4000-8000-000000000001: json: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measurement + " / " + c.sequence);
    // Without this the sequence file of an earlier case would stay and could fail a later one.
    std::filesystem::remove_all(dir_);
    WriteTextFile(dir_ / "measurement.json", c.measurement);
    if (!c.sequence.empty()) WriteTextFile(dir_ / kSeqA.String() / "sequence.json", c.sequence);
    OpenStore();
    auto list = db_.Measurement()->List(ctx_, true);
    ASSERT_FALSE(list.has_value());
    EXPECT_THAT(list.error().Message(), StartsWith(c.want_prefix));
  }
  // Sequence Find gives the UUID error itself.
  auto seq = db_.Sequence(Uuid())->Find(ctx_, kSeqA);
  // This works on the tree of the last case, where kSeqA still has the count -3. Adding a case at
  // the end of the table changes what is checked here.
  ASSERT_FALSE(seq.has_value());
  EXPECT_THAT(seq.error().Message(), StartsWith("json: "));
  // The file is replaced while the store is open, and the next Find reports the new content, so
  // sequence files are read anew on each call.
  WriteTextFile(dir_ / kSeqA.String() / "sequence.json", R"({"sequence_uuid":"bad"})");
  EXPECT_THAT(db_.Sequence(Uuid())->Find(ctx_, kSeqA).error().Message(),
              StartsWith("invalid sequence_uuid \"bad\": "));
}

// Every error of a stored file names that file, and a sequence file must
// name the sequence of its own directory: the directory is where its chunks
// are found.
TEST_F(MeasurementStoreTest, StoredFileErrorsNameTheFileAndSequenceFilesTheirDirectory) {
  // The two raw strings join into one JSON object. It is valid, so cases that use it can fail only
  // in the sequence file.
  const std::string kGoodMeasurement = R"({"measurement_uuid":"2b000000-0000-4000-8000-000000000002",)"
                                       R"("edge_uuid":"2b000000-0000-4000-8000-000000000002"})";
  struct Case {
    std::string name;
    std::string measurement;  // text of measurement.json
    std::string sequence;     // text of sequence.json of kSeqA, if any
    std::string want;         // the error, up to the file it names
    std::string file;         // that file, relative to the store
  };
  // The last case stores kSeqB's UUID in kSeqA's directory: valid JSON and a valid UUID, refused
  // only because the two differ.
  const std::vector<Case> cases = {
      {"measurement file not JSON", "{", "", "json: ", "measurement.json"},
      {"measurement UUID not a UUID", R"({"measurement_uuid":"nope"})", "", "invalid measurement_uuid \"nope\": ",
       "measurement.json"},
      {"sequence file not JSON", kGoodMeasurement, "[", "reading sequence " + kSeqA.String() + ": json: ",
       kSeqA.String() + "/sequence.json"},
      {"sequence file names another sequence", kGoodMeasurement,
       R"({"sequence_uuid":")" + kSeqB.String() + R"("})",
       "reading sequence " + kSeqA.String() + ": sequence_uuid \"" + kSeqB.String() +
           "\" does not match its directory",
       kSeqA.String() + "/sequence.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    WriteTextFile(dir_ / "measurement.json", c.measurement);
    if (!c.sequence.empty()) WriteTextFile(dir_ / kSeqA.String() / "sequence.json", c.sequence);
    OpenStore();
    auto list = db_.Measurement()->List(ctx_, true);
    ASSERT_FALSE(list.has_value());
    EXPECT_THAT(list.error().Message(), StartsWith(c.want));
    // The two matchers fix the start and the end of the message and leave the parser's wording
    // between them open.
    EXPECT_THAT(list.error().Message(), testing::EndsWith(" (in " + (dir_ / c.file).string() + ")"));
  }
  // Sequence Find checks the same.
  auto seq = db_.Sequence(Uuid())->Find(ctx_, kSeqA);
  // Still the tree of the last case. No parser text is involved, so the whole message can be
  // compared; it lacks the "reading sequence" part, which List adds.
  ASSERT_FALSE(seq.has_value());
  EXPECT_EQ(seq.error().Message(), "sequence_uuid \"" + kSeqB.String() + "\" does not match its directory (in " +
                                       (dir_ / kSeqA.String() / "sequence.json").string() + ")");

  // Two directories naming one sequence: the store could reach one only.
  std::filesystem::remove_all(dir_);
  WriteTextFile(dir_ / "measurement.json", kGoodMeasurement);
  // The names differ only in the case of one letter and are two forms of the same UUID. The check
  // needs a file system that tells upper from lower case; on another one both writes would reach
  // one directory.
  for (const char* name : {"1a000000-0000-4000-8000-000000000001", "1A000000-0000-4000-8000-000000000001"}) {
    WriteTextFile(dir_ / name / "sequence.json", R"({"sequence_uuid":")" + kSeqA.String() + R"("})");
  }
  OpenStore();
  auto twice = db_.Measurement()->List(ctx_, true);
  ASSERT_FALSE(twice.has_value());
  // The upper-case name comes first because 'A' sorts before 'a' in byte order. The message ends
  // with the store's directory, since neither of the two files is wrong by itself.
  EXPECT_EQ(twice.error().Message(), "reading sequence " + kSeqA.String() +
                                         ": directories \"1A000000-0000-4000-8000-000000000001\" and "
                                         "\"1a000000-0000-4000-8000-000000000001\" name the same sequence (in " +
                                         dir_.string() + ")");
}

// Compares the exact text, so a change in key order, indentation, escaping or the missing final
// newline fails here.
TEST_F(MeasurementStoreTest, SaveWritesTheFileInItsLayout) {
  OpenStore();
  schema::Measurement m;
  m.UUID = *Uuid::Parse("aa000000-0000-4000-8000-0000000000aa");
  m.EdgeUUID = *Uuid::Parse("bb000000-0000-4000-8000-0000000000bb");
  m.BaseTimeType = schema::BaseTimeType("made <up>");
  m.Name = "not stored";
  ASSERT_FALSE(db_.Measurement()->Save(ctx_, m));
  EXPECT_EQ(ReadTextFile(dir_ / "measurement.json"),
            "{\n"
            "  \"format_version\": 2,\n"
            "  \"measurement_uuid\": \"aa000000-0000-4000-8000-0000000000aa\",\n"
            "  \"edge_uuid\": \"bb000000-0000-4000-8000-0000000000bb\",\n"
            "  \"base_time_type\": \"made \\u003cup\\u003e\",\n"
            "  \"base_times\": null\n"
            "}");

  // Saving a whole measurement keeps the ids it is given, here 7 and 9. Saving a single base time
  // through its repository picks the id itself.
  m.BaseTimes = {{.ID = 7, .BaseTime = Time(), .BaseTimeType = schema::kBaseTimeTypeGps},
                 {.ID = 9, .BaseTime = Time::FromUnixNano(-1500), .BaseTimeType = schema::kBaseTimeTypeManual,
                  .Uploaded = true}};
  // The second Save replaces the file: base_times turns from null into a list, and nothing of the
  // first text remains.
  ASSERT_FALSE(db_.Measurement()->Save(ctx_, m));
  EXPECT_EQ(ReadTextFile(dir_ / "measurement.json"),
            "{\n"
            "  \"format_version\": 2,\n"
            "  \"measurement_uuid\": \"aa000000-0000-4000-8000-0000000000aa\",\n"
            "  \"edge_uuid\": \"bb000000-0000-4000-8000-0000000000bb\",\n"
            "  \"base_time_type\": \"made \\u003cup\\u003e\",\n"
            "  \"base_times\": [\n"
            "    {\n"
            "      \"id\": 7,\n"
            "      \"time\": 0,\n"
            "      \"type\": \"GPS\",\n"
            "      \"uploaded\": false\n"
            "    },\n"
            "    {\n"
            "      \"id\": 9,\n"
            "      \"time\": -1500,\n"
            "      \"type\": \"MANUAL\",\n"
            "      \"uploaded\": true\n"
            "    }\n"
            "  ]\n"
            "}");
  auto back = db_.Measurement()->Find(ctx_, m.UUID, false);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->BaseTimes[0].BaseTime.IsZero());
  // Negative nanoseconds, a time before 1970, survive the round trip; only 0 stands for the zero
  // time.
  EXPECT_EQ(back->BaseTimes[1].BaseTime.UnixNano(), -1500);
}

TEST_F(MeasurementStoreTest, UpdateWritesOnlyTheBaseTimeTypeAndDeleteKeepsSequences) {
  JsonStore store;
  store.base_times = {{1, 5, "EDGE_RTC", false}};
  store.sequences = {SequenceDir(kSeqA)};
  Build(store);
  // Position 1 is just behind the opening brace, so the file gets an additional first key and
  // stays valid JSON.
  WriteTextFile(dir_ / "measurement.json",
                ReadTextFile(dir_ / "measurement.json").insert(1, "\"extra\": 1,"));
  nlohmann::json before = Stored(dir_ / "measurement.json");

  schema::MeasurementUpdate validation_only;
  // Validation is not kept by this store, so the call changes no value. That the file is rewritten
  // all the same shows in the loss of "extra".
  validation_only.Validation = schema::kValidationBroken;
  ASSERT_FALSE(db_.Measurement()->Update(ctx_, store.measurement, validation_only));
  nlohmann::json same = before;
  same.erase("extra");  // keys the record lacks do not survive a rewrite
  EXPECT_EQ(Stored(dir_ / "measurement.json"), same);

  schema::MeasurementUpdate type_and_more;
  type_and_more.BaseTimeType = schema::kBaseTimeTypeGps;
  // Ended is ignored next to a field that is stored: the file differs from the previous one in
  // base_time_type alone.
  type_and_more.Ended = true;
  ASSERT_FALSE(db_.Measurement()->Update(ctx_, store.measurement, type_and_more));
  same["base_time_type"] = "GPS";
  EXPECT_EQ(Stored(dir_ / "measurement.json"), same);

  ASSERT_FALSE(db_.Measurement()->Delete(ctx_, store.measurement));
  // Deleting a second time succeeds, so a missing file is no error here, unlike in Find and
  // Update.
  ASSERT_FALSE(db_.Measurement()->Delete(ctx_, store.measurement));
  EXPECT_TRUE(std::filesystem::exists(dir_ / kSeqA.String() / "sequence.json"));
  // The sequence directory is still there, yet the list is empty: without measurement.json there
  // is no measurement to attach it to.
  EXPECT_TRUE(db_.Measurement()->List(ctx_, true)->empty());
}

TEST_F(MeasurementStoreTest, BaseTimesAreSavedUpdatedAndDeletedById) {
  JsonStore store;
  store.base_times = {{1, 100, "EDGE_RTC", false}, {5, 500, "NTP", false}};
  Build(store);
  auto repo = db_.BaseTime(store.measurement);

  // The given ID 99 is not used. The stored ids are 1 and 5, so the new record gets 6.
  ASSERT_FALSE(repo->Save(ctx_, store.measurement,
                          {.ID = 99, .BaseTime = Time::FromUnixNano(600),
                           .BaseTimeType = schema::kBaseTimeTypeGps, .Uploaded = false}));
  auto saved = repo->Find(ctx_, 6);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->BaseTime.UnixNano(), 600);
  EXPECT_EQ(saved->BaseTimeType, schema::kBaseTimeTypeGps);
  EXPECT_TRUE(repo->Find(ctx_, 99).error().SameAs(kErrNotFound));

  // A missing id changes nothing on disk.
  std::string text = ReadTextFile(dir_ / "measurement.json");
  schema::BaseTimeUpdate uploaded;
  uploaded.Uploaded = true;
  // Id 4 lies in the gap between 1 and 5, so the lookup has to go by id and not by position or
  // range.
  EXPECT_TRUE(repo->Update(ctx_, 4, uploaded).SameAs(kErrNotFound));
  EXPECT_EQ(ReadTextFile(dir_ / "measurement.json"), text);

  // An optional that holds the zero time is a value to store, unlike an empty optional, which
  // leaves the field alone.
  ASSERT_FALSE(repo->Update(ctx_, 5, {.BaseTime = Time(), .Uploaded = true}));
  nlohmann::json stored = Stored(dir_ / "measurement.json");
  EXPECT_EQ(stored["base_times"][1]["time"], 0);  // the zero time is stored as 0
  EXPECT_EQ(stored["base_times"][1]["uploaded"], true);
  EXPECT_EQ(stored["base_times"][0]["uploaded"], false);

  // Unlike Update, Delete accepts an id that does not exist and leaves the content as it was.
  ASSERT_FALSE(repo->Delete(ctx_, 42));
  EXPECT_EQ(Stored(dir_ / "measurement.json"), stored);
  for (int64_t id : {1, 5, 6}) ASSERT_FALSE(repo->Delete(ctx_, id));
  // Removing the last record leaves an empty list, not the null that Save writes for a measurement
  // without base times.
  EXPECT_EQ(Stored(dir_ / "measurement.json")["base_times"], nlohmann::json::array());

  // The first id of an empty list is 1.
  ASSERT_FALSE(repo->Save(ctx_, store.measurement, {}));
  EXPECT_TRUE(repo->Find(ctx_, 1).has_value());
}

// All eight records lie in one file, and each update reads, changes and rewrites it. If two
// updates overlapped, the later write would put back old values of the other thread's record.
TEST_F(MeasurementStoreTest, ConcurrentBaseTimeUpdatesLoseNothing) {
  JsonStore store;
  for (int64_t id = 1; id <= 8; ++id) store.base_times.push_back({id, id, "EDGE_RTC", false});
  Build(store);
  std::vector<std::jthread> threads;
  for (int64_t id = 1; id <= 8; ++id) {
    // The id is captured by value, since the loop variable changes while the threads run.
    threads.emplace_back([this, id] {
      for (int round = 0; round < 20; ++round) {
        EXPECT_FALSE(db_.BaseTime(Uuid())->Update(
            ctx_, id, {.BaseTime = Time::FromUnixNano(id * 1000 + round), .Uploaded = std::nullopt}));
      }
      // Sets only the flag, so the time of the last round must still be there afterwards.
      EXPECT_FALSE(db_.BaseTime(Uuid())->Update(ctx_, id, {.BaseTime = std::nullopt, .Uploaded = true}));
    });
  }
  // Destroying a jthread joins it, so every update is finished before the file is read below.
  threads.clear();
  auto m = db_.Measurement()->Find(ctx_, Uuid(), false);
  ASSERT_TRUE(m.has_value());
  for (const schema::BaseTime& b : m->BaseTimes) {
    EXPECT_TRUE(b.Uploaded) << b.ID;
    // The last round is 19, so record 3, for example, must end with 3 * 1000 + 19 = 3019.
    EXPECT_EQ(b.BaseTime.UnixNano(), b.ID * 1000 + 19);
  }
}

// Follows one sequence through its life, starting without its directory, which Save has to create.
TEST_F(MeasurementStoreTest, SequencesAreSavedUpdatedAndDeleted) {
  OpenStore();
  auto repo = db_.Sequence(Uuid());
  ASSERT_FALSE(repo->Save(ctx_, Uuid(),
                          {.UUID = kSeqB, .TotalDataPoints = 7, .ExpectedFinalSequenceNumber = 8,
                           .UploadMethod = schema::kUploadMethodHold, .TotalChunkSize = 5,
                           .TotalChunkCount = 1}));
  // Only the two counts are stored: the hold method and the chunk totals given to Save do not
  // appear in the file.
  EXPECT_EQ(ReadTextFile(dir_ / kSeqB.String() / "sequence.json"),
            "{\n"
            "  \"format_version\": 1,\n"
            "  \"sequence_uuid\": \"2b000000-0000-4000-8000-000000000002\",\n"
            "  \"total_data_points\": 7,\n"
            "  \"expected_final_sequence_number\": 8\n"
            "}");

  schema::SequenceUpdate update;
  // The largest 32-bit unsigned value, 2^32 - 1; it would come back changed or be refused if it
  // were handled as a signed 32-bit number.
  update.ExpectedFinalSequenceNumber = 4294967295u;
  update.UploadMethod = schema::kUploadMethodExport;
  ASSERT_FALSE(repo->Update(ctx_, kSeqB, update));
  auto found = repo->Find(ctx_, kSeqB);
  ASSERT_TRUE(found.has_value());
  // The update did not set this count, so the 7 from Save stays.
  EXPECT_EQ(found->TotalDataPoints, 7u);
  EXPECT_EQ(found->ExpectedFinalSequenceNumber, 4294967295u);
  EXPECT_EQ(found->UploadMethod, schema::kUploadMethodAuto);  // not kept by this store
  EXPECT_FALSE(found->TotalChunkSize.has_value());

  EXPECT_TRUE(repo->Find(ctx_, kSeqA).error().SameAs(kErrNotFound));
  schema::SequenceUpdate points;
  points.TotalDataPoints = 1;
  // Update does not create a sequence that is missing; only Save does.
  EXPECT_TRUE(repo->Update(ctx_, kSeqA, points).SameAs(kErrNotFound));

  // Puts a chunk beside sequence.json, so that Delete has to remove a directory with further
  // content.
  WriteTextFile(dir_ / kSeqB.String() / "1.pbstream", "chunk");
  ASSERT_FALSE(repo->Delete(ctx_, kSeqB));
  EXPECT_FALSE(std::filesystem::exists(dir_ / kSeqB.String()));
  EXPECT_FALSE(repo->Delete(ctx_, kSeqB));
}

// A transaction works directly on the store's files, and asking it for a transaction yields the
// same object, not a nested one.
TEST_F(MeasurementStoreTest, TransactionReachesTheSameFiles) {
  JsonStore store;
  Build(store);
  auto tx = db_.Tx(ctx_);
  ASSERT_TRUE(tx.has_value());
  auto again = (*tx)->Tx(ctx_);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->get(), tx->get());
  schema::MeasurementUpdate type;
  type.BaseTimeType = schema::kBaseTimeTypeGps;
  ASSERT_FALSE((*tx)->Measurement()->Update(ctx_, Uuid(), type));
  // Both calls succeed in either role: Rollback undoes nothing, and a Commit after it is no error.
  EXPECT_FALSE((*tx)->Rollback());  // the write has taken effect already
  EXPECT_FALSE((*tx)->Commit());
  // Read through the Database and not the transaction, to show that the write reached the shared
  // file.
  EXPECT_EQ(db_.Measurement()->Find(ctx_, Uuid(), false)->BaseTimeType, schema::kBaseTimeTypeGps);
}

}  // namespace
}  // namespace vantrel::jsondb
