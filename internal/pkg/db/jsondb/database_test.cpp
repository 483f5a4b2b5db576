// The state-file adapter over real export trees, with and without the edge
// daemon's state files.
#include "internal/pkg/db/jsondb/database.h"

#include <stdlib.h>

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/db/jsondb/database.h"
#include "pkg/log/log.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"

namespace vantrel::internal::jsondb {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using namespace test;

// Set during static initialisation, before any test logs. NO_COLOR is the common way to ask for
// output without colour codes, which could break up the plain text WarningsOf searches for. The
// last argument of setenv overwrites an existing value.
const bool kNoColour = (setenv("NO_COLOR", "1", 1), true);

// The sequence ids ascend and the tests add them in this order, so expectations can index
// Sequences by position.
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
const Uuid kSeqA = *Uuid::Parse("1a000000-0000-4000-8000-000000000001");
const Uuid kSeqB = *Uuid::Parse("2b000000-0000-4000-8000-000000000002");
const Uuid kSeqC = *Uuid::Parse("3c000000-0000-4000-8000-000000000003");

// The warning lines written while `f` runs.
template <class F>
std::vector<std::string> WarningsOf(F&& f) {
  // googletest allows one stdout capture at a time, so `f` must not call WarningsOf itself.
  testing::internal::CaptureStdout();
  f();
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    // A last line without a newline ends at the end of the text.
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    // Cuts at the first ": " only, which ends the log prefix; later colons stay, so a message such
    // as "x corrupt: json: y" comes back whole.
    if (auto p = line.find(": "); line.find(" WARN ") != std::string::npos && p != std::string::npos) {
      lines.push_back(line.substr(p + 2));
    }
    start = end + 1;
  }
  return lines;
}

// The other fields keep their defaults, for tests that care only about the name.
MeasurementState Named(std::string name) {
  MeasurementState s;
  s.name = std::move(name);
  return s;
}

// Each test gets its own temporary directory and an adapter opened on it. Tests first describe a
// tree as a JsonStore, let Build write it, then overwrite single files by hand where they need
// broken content. That works after Open as well, because the adapter reads the state files anew on
// each call.
class AdapterTest : public testing::Test {
 protected:
  // An ASSERT that fails in here returns from Build only; the calling test goes on. The files are
  // written before the adapter is opened.
  void Build(const JsonStore& store) {
    ASSERT_TRUE(kNoColour);
    WriteJsonStore(dir_, store);
    db_ = NewDatabase(dir_);
    ASSERT_FALSE(db_->Open(ctx_));
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value. On a failed or
  // empty listing it returns a default measurement, so callers can go on without dereferencing
  // nothing. The `true` asks for sequences as well.
  schema::Measurement ListOne() {
    auto list = db_->Measurement()->List(ctx_, true);
    EXPECT_TRUE(list.has_value()) << list.error().Message();
    EXPECT_EQ(list.value_or(std::vector<schema::Measurement>{}).size(), 1u);
    return list && !list->empty() ? (*list)[0] : schema::Measurement{};
  }
  std::filesystem::path SeqState(const Uuid& s) { return dir_ / s.String() / ".kestrad-seq-state.json"; }
  nlohmann::json Stored(const std::filesystem::path& p) { return nlohmann::json::parse(ReadTextFile(p)); }
  // The nil measurement id is enough here, since each chunk call names its sequence.
  std::shared_ptr<model::ChunkRepository> Chunks() { return db_->Chunk(Uuid()); }

  TempDir tmp_;
  // Must stay below tmp_: members are initialised in the order of declaration, and this
  // initialiser calls tmp_.Path().
  std::filesystem::path dir_ = JsonStoreDir(tmp_.Path(), "http://127.0.0.1:8080", kProject);
  std::shared_ptr<Database> db_;
  Context ctx_ = Context::Background();
};

// Only the entry's presence counts: a directory of that name and a file with unparsable content
// both give true.
TEST_F(AdapterTest, HasKestradStateLooksForAnEntryOfThatName) {
  EXPECT_FALSE(HasKestradState(dir_));  // no directory at all
  JsonStore store;
  WriteJsonStore(dir_, store);
  EXPECT_FALSE(HasKestradState(dir_));
  std::filesystem::create_directory(dir_ / ".kestrad-state.json");
  EXPECT_TRUE(HasKestradState(dir_));
  std::filesystem::remove(dir_ / ".kestrad-state.json");
  WriteTextFile(dir_ / ".kestrad-state.json", "not even JSON");
  EXPECT_TRUE(HasKestradState(dir_));
}

TEST_F(AdapterTest, ListMergesTheDaemonsStateFiles) {
  JsonStore store;
  // The sent flags alternate between true and false, so a mix-up of two neighbouring fields would
  // show in the expectations below.
  store.state = MeasurementState{.name = "drive <1>",
                                 .description = "north loop",
                                 .tag = nlohmann::json::parse(R"({"lap":3,"ok":true})"),
                                 .ended = true,
                                 .collection_state = "COLLECTING",
                                 .validation = "TRASHED",
                                 .id_uploaded = true,
                                 .name_and_description_uploaded = false,
                                 .ended_uploaded = true,
                                 .tag_uploaded = false,
                                 .completed_uploaded = true};
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "aaaa"}});
  // The stored 4000 bytes in 40 chunks differ from the one 4-byte chunk on disk, which proves that
  // the state file wins over counting.
  store.sequences.back().state = SequenceState{"Hold", 4000, 40};
  store.sequences.emplace_back(kSeqB, std::vector<ChunkFile>{{2, "bb"}, {3, "ccc"}});  // no state file
  store.sequences.emplace_back(kSeqC);
  Build(store);
  // Broken after Open on purpose: the file is read by the listing, so the damage shows up there
  // and not while opening.
  WriteTextFile(SeqState(kSeqC), "{broken");

  schema::Measurement m;
  auto warnings = WarningsOf([&] { m = ListOne(); });
  EXPECT_EQ(m.UUID, store.measurement);
  EXPECT_EQ(m.Name, "drive <1>");
  EXPECT_EQ(m.Description, "north loop");
  EXPECT_EQ(m.Tag, nlohmann::json::parse(R"({"lap":3,"ok":true})"));
  EXPECT_TRUE(m.Ended);
  EXPECT_EQ(m.CollectionState, schema::kCollectionStateCollecting);
  EXPECT_EQ(m.Validation, schema::kValidationTrashed);
  EXPECT_TRUE(m.Status.IDUploaded);
  EXPECT_FALSE(m.Status.NameAndDescriptionUploaded);
  EXPECT_TRUE(m.Status.EndedUploaded);
  EXPECT_FALSE(m.Status.TagUploaded);
  EXPECT_TRUE(m.Status.CompletedUploaded);

  ASSERT_EQ(m.Sequences.size(), 3u);
  EXPECT_EQ(m.Sequences[0].UploadMethod, schema::kUploadMethodHold);
  EXPECT_EQ(m.Sequences[0].TotalChunkSize, 4000u);
  EXPECT_EQ(m.Sequences[0].TotalChunkCount, 40u);
  // Without a state file the chunk files are the totals.
  EXPECT_EQ(m.Sequences[1].UploadMethod, schema::kUploadMethodAuto);
  // 2 bytes of "bb" plus 3 of "ccc".
  EXPECT_EQ(m.Sequences[1].TotalChunkSize, 5u);
  EXPECT_EQ(m.Sequences[1].TotalChunkCount, 2u);
  // An unreadable state file holds the sequence.
  EXPECT_EQ(m.Sequences[2].UploadMethod, schema::kUploadMethodHold);
  // The totals are absent rather than zero, so a reader can tell unknown from empty.
  EXPECT_FALSE(m.Sequences[2].TotalChunkSize.has_value());
  EXPECT_FALSE(m.Sequences[2].TotalChunkCount.has_value());
  // One warning for the broken file; the missing state file of the second sequence is a normal
  // case and gives none.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], StartsWith("merge kestrad-seq-state " + kSeqC.String() +
                                      " corrupt; holding sequence: kestrad-seq-state " +
                                      kSeqC.String() + " corrupt: json: "));

  // Find with sequences merges the same way; without, sequences stay out.
  auto found = db_->Measurement()->Find(ctx_, store.measurement, false);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Name, "drive <1>");
  EXPECT_TRUE(found->Sequences.empty());
}

TEST_F(AdapterTest, DataOnlyExportReadsDefaultsAndRealTotals) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, std::string(100, 'x')}, {2, "yy"}});
  Build(store);
  EXPECT_FALSE(HasKestradState(dir_));

  schema::Measurement m;
  // No state files at all is a valid export, so the listing stays silent and the measurement reads
  // as unnamed, not ended and VALID.
  EXPECT_TRUE(WarningsOf([&] { m = ListOne(); }).empty());
  EXPECT_EQ(m.Name, "");
  EXPECT_TRUE(m.Tag.is_null());
  EXPECT_FALSE(m.Ended);
  EXPECT_TRUE(m.CollectionState.Empty());
  EXPECT_EQ(m.Validation, schema::kValidationValid);
  EXPECT_FALSE(m.Status.IDUploaded || m.Status.CompletedUploaded);
  ASSERT_EQ(m.Sequences.size(), 1u);
  EXPECT_EQ(m.Sequences[0].UploadMethod, schema::kUploadMethodAuto);
  EXPECT_EQ(m.Sequences[0].TotalChunkSize, 102u);
  EXPECT_EQ(m.Sequences[0].TotalChunkCount, 2u);
  // The measurement's size is made up of its sequences' totals, here the single 102.
  EXPECT_EQ(m.DataSize()->total, 102);
  EXPECT_FALSE(std::filesystem::exists(SeqState(kSeqA)));  // reading writes nothing
  EXPECT_FALSE(HasKestradState(dir_));
}

TEST_F(AdapterTest, UnreadableMeasurementStateWarnsOnEveryListing) {
  struct Case {
    std::string text;
    std::string name;  // what could still be read
    std::string validation;
  };
  // The first text yields nothing. In the second, "ended" has the wrong type, yet the name and
  // validation are still taken while Ended stays false. The third is readable: an empty validation
  // means VALID and causes no warning.
  const Case cases[] = {
      {"this is not JSON", "", "VALID"},
      {R"({"name":"kept","ended":"yes","validation":"REMOVED"})", "kept", "REMOVED"},
      {R"({"name":"empty validation","validation":""})", "empty validation", "VALID"},
  };
  JsonStore store;
  Build(store);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteTextFile(dir_ / ".kestrad-state.json", c.text);
    // Only the third case contains two quotes in a row, so this picks out the two texts that must
    // warn.
    bool corrupt = c.text.find("\"\"") == std::string::npos;
    // Listing twice shows that the warning is repeated and that the result of the first read isn't
    // kept.
    for (int listing = 0; listing < 2; ++listing) {
      schema::Measurement m;
      auto warnings = WarningsOf([&] { m = ListOne(); });
      EXPECT_EQ(m.Name, c.name);
      EXPECT_EQ(m.Validation.String(), c.validation);
      EXPECT_FALSE(m.Ended);
      ASSERT_EQ(warnings.size(), corrupt ? 1u : 0u);
      if (corrupt) {
        EXPECT_THAT(warnings[0], StartsWith("failed reading kestrad-state for measurement " +
                                            store.measurement.String() + ": json: "));
      }
    }
  }
}

TEST_F(AdapterTest, UpdateWritesStateFieldsToTheStateFile) {
  JsonStore store;
  store.base_time_type = "EDGE_RTC";
  Build(store);

  // Only BaseTimeType: "measurement.json" changes, no state file appears.
  schema::MeasurementUpdate type;
  // The base time type belongs to "measurement.json", so an update of it alone must not turn a
  // data-only export into one with daemon state.
  type.BaseTimeType = schema::kBaseTimeTypeGps;
  ASSERT_FALSE(db_->Measurement()->Update(ctx_, store.measurement, type));
  EXPECT_EQ(Stored(dir_ / "measurement.json")["base_time_type"], "GPS");
  EXPECT_FALSE(HasKestradState(dir_));

  schema::MeasurementUpdate broken;
  // The first update of a state field creates the state file, with defaults for the fields that
  // weren't given.
  broken.Validation = schema::kValidationBroken;
  ASSERT_FALSE(db_->Measurement()->Update(ctx_, store.measurement, broken));
  // Compared byte for byte: the order of the fields, two blanks of indentation, no newline at the
  // end, and no "tag" entry while the measurement has no tag.
  EXPECT_EQ(ReadTextFile(dir_ / ".kestrad-state.json"),
            "{\n"
            "  \"name\": \"\",\n"
            "  \"description\": \"\",\n"
            "  \"ended\": false,\n"
            "  \"collection_state\": \"\",\n"
            "  \"validation\": \"BROKEN\",\n"
            "  \"id_uploaded\": false,\n"
            "  \"name_and_description_uploaded\": false,\n"
            "  \"ended_uploaded\": false,\n"
            "  \"tag_uploaded\": false,\n"
            "  \"completed_uploaded\": false\n"
            "}");

  schema::MeasurementUpdate more;
  more.Ended = true;
  more.CollectionState = schema::CollectionState();  // present and empty: not set
  more.IDUploaded = true;
  more.CompletedUploaded = true;
  ASSERT_FALSE(db_->Measurement()->Update(ctx_, store.measurement, more));
  // The second update must leave what the earlier ones stored: BROKEN in the state file and GPS in
  // "measurement.json". EndedUploaded was never set and stays false, although Ended is now true.
  schema::Measurement m = ListOne();
  EXPECT_TRUE(m.Ended);
  EXPECT_TRUE(m.Status.IDUploaded);
  EXPECT_TRUE(m.Status.CompletedUploaded);
  EXPECT_FALSE(m.Status.EndedUploaded);
  EXPECT_EQ(m.Validation, schema::kValidationBroken);
  EXPECT_EQ(m.BaseTimeType, schema::kBaseTimeTypeGps);
}

TEST_F(AdapterTest, RewriteKeepsTagIntegersExactAndFailsOnUnreadableState) {
  JsonStore store;
  store.state = Named("n");
  Build(store);
  // The numbers are picked to break a detour through other types: 12345678901234567890 fits an
  // unsigned but not a signed 64-bit integer, and -9007199254740993 is -(2^53 + 1), which a double
  // can't hold.
  WriteTextFile(dir_ / ".kestrad-state.json",
                R"({"name":"n","tag":{"z":12345678901234567890,"a":[1,2.5,-9007199254740993]},"unknown":1})");
  schema::MeasurementUpdate u;
  // Touches only a flag, yet the whole record is rewritten, so the tag has to survive being parsed
  // and printed again.
  u.TagUploaded = true;
  ASSERT_FALSE(db_->Measurement()->Update(ctx_, store.measurement, u));
  std::string text = ReadTextFile(dir_ / ".kestrad-state.json");
  // The tag's keys come out sorted, "a" before "z", though the file had them the other way round.
  EXPECT_THAT(text, HasSubstr("  \"tag\": {\n"
                              "    \"a\": [\n"
                              "      1,\n"
                              "      2.5,\n"
                              "      -9007199254740993\n"
                              "    ],\n"
                              "    \"z\": 12345678901234567890\n"
                              "  },\n"));
  // Fields the record doesn't know are dropped by the rewrite.
  EXPECT_THAT(text, testing::Not(HasSubstr("unknown")));
  EXPECT_EQ(ListOne().Tag["z"].get<uint64_t>(), 12345678901234567890u);

  WriteTextFile(dir_ / ".kestrad-state.json", "{\"name\":");
  Error err = db_->Measurement()->Update(ctx_, store.measurement, u);
  EXPECT_THAT(err.Message(), StartsWith("failed reading kestrad-state for update: json: "));
  // A failed update leaves the unreadable file untouched, so its content can still be recovered by
  // hand.
  EXPECT_EQ(ReadTextFile(dir_ / ".kestrad-state.json"), "{\"name\":");
}

// The errors of unreadable state files name the file.
TEST_F(AdapterTest, StateFileErrorsNameTheFile) {
  JsonStore store;
  store.state = MeasurementState{};
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "one"}});
  Build(store);
  // Both files are broken only now, so that the update fails on the measurement's file and the
  // find on the sequence's own.
  WriteTextFile(dir_ / ".kestrad-state.json", "{");
  WriteTextFile(SeqState(kSeqA), "{");
  schema::MeasurementUpdate u;
  u.IDUploaded = true;
  EXPECT_THAT(db_->Measurement()->Update(ctx_, store.measurement, u).Message(),
              testing::EndsWith(" (in " + (dir_ / ".kestrad-state.json").string() + ")"));
  auto seq = db_->Sequence(store.measurement)->Find(ctx_, kSeqA);
  ASSERT_FALSE(seq);
  EXPECT_THAT(seq.error().Message(), testing::EndsWith(" (in " + SeqState(kSeqA).string() + ")"));
}

// An update reads the whole state file, changes one field and writes it back. Without a lock
// around all three steps, one thread would write back an old value of another thread's field.
TEST_F(AdapterTest, ConcurrentFlagUpdatesLoseNothing) {
  JsonStore store;
  store.state = MeasurementState{};
  Build(store);
  using Flag = std::optional<bool> schema::MeasurementUpdate::*;
  const Flag flags[] = {&schema::MeasurementUpdate::IDUploaded,
                        &schema::MeasurementUpdate::NameAndDescriptionUploaded,
                        &schema::MeasurementUpdate::EndedUploaded,
                        &schema::MeasurementUpdate::TagUploaded,
                        &schema::MeasurementUpdate::CompletedUploaded,
                        &schema::MeasurementUpdate::Ended};
  {
    std::vector<std::jthread> threads;
    // One thread per field: each field has a single writer, so its final value is known whatever
    // the interleaving.
    for (Flag f : flags) {
      threads.emplace_back([this, f, &store] {
        for (int round = 0; round < 20; ++round) {
          schema::MeasurementUpdate u;
          // Round 19 is the last and odd, so each field ends as true; a lost final write would
          // leave false behind.
          u.*f = round % 2 == 1;  // ends true
          EXPECT_FALSE(db_->Measurement()->Update(ctx_, store.measurement, u));
          // Listing between the writes checks that readers cope with a file that other threads are
          // replacing.
          EXPECT_TRUE(db_->Measurement()->List(ctx_, true).has_value());
        }
      });
    }
  }
  // The threads have finished by now: a jthread joins when it is destroyed, which happens at the
  // end of the block above.
  schema::Measurement m = ListOne();
  EXPECT_TRUE(m.Status.IDUploaded && m.Status.NameAndDescriptionUploaded && m.Status.EndedUploaded &&
              m.Status.TagUploaded && m.Status.CompletedUploaded && m.Ended);
}

TEST_F(AdapterTest, ChunkHooksKeepTheTotals) {
  JsonStore store;
  store.state = MeasurementState{};
  // Chunk ids run across both sequences: with 1 and 2 taken here, the two saves below that pass ID
  // 0 get 3 and 4.
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, std::string(50, 'o')}});  // no state
  store.sequences.emplace_back(kSeqB, std::vector<ChunkFile>{{2, std::string(100, 'p')}});
  store.sequences.back().state = SequenceState{"Hold", 1000, 10};
  Build(store);

  // The first save into a sequence without a state file starts from its files.
  ASSERT_FALSE(Chunks()->Save(ctx_, kSeqA, {.ID = 0, .Blob = std::string(100, 'n')}));
  EXPECT_EQ(Stored(SeqState(kSeqA)),
            nlohmann::json::parse(R"({"upload_method":"Auto","total_chunk_size":150,"total_chunk_count":2})"));
  // The state file exists now, so this save adds to the stored totals: 150 + 3 bytes and 2 + 1
  // chunks.
  ASSERT_FALSE(Chunks()->Save(ctx_, kSeqA, {.ID = 0, .Blob = "abc"}));
  EXPECT_EQ(Stored(SeqState(kSeqA))["total_chunk_size"], 153);
  EXPECT_EQ(Stored(SeqState(kSeqA))["total_chunk_count"], 3);

  // Totals fall by what was removed: one file of the two ids requested.
  ASSERT_FALSE(Chunks()->Delete(ctx_, kSeqB, {2, 99}));
  // The file claimed 10 chunks though one was on disk; the hook trusts the file and subtracts,
  // 1000 - 100 and 10 - 1, instead of counting again.
  EXPECT_EQ(Stored(SeqState(kSeqB)),
            nlohmann::json::parse(R"({"upload_method":"Hold","total_chunk_size":900,"total_chunk_count":9})"));

  // A state file below the real totals stops at zero.
  WriteTextFile(SeqState(kSeqA), R"({"upload_method":"Export","total_chunk_size":10,"total_chunk_count":0})");
  // Removes 50 + 100 bytes in two chunks, more than the 10 bytes and 0 chunks on file. The upload
  // method written by hand is kept.
  ASSERT_FALSE(Chunks()->Delete(ctx_, kSeqA, {1, 3}));
  EXPECT_EQ(Stored(SeqState(kSeqA)),
            nlohmann::json::parse(R"({"upload_method":"Export","total_chunk_size":0,"total_chunk_count":0})"));

  // Deleting chunks of a sequence without a state file writes the totals left
  // (chunk 4 of 3 bytes).
  std::filesystem::remove(SeqState(kSeqA));
  // Chunk 5 doesn't exist, so nothing is removed, but the hook still runs and writes the counted
  // totals. The method is "Auto" again because "Export" was lost with the file.
  ASSERT_FALSE(Chunks()->Delete(ctx_, kSeqA, {5}));
  EXPECT_EQ(Stored(SeqState(kSeqA)),
            nlohmann::json::parse(R"({"upload_method":"Auto","total_chunk_size":3,"total_chunk_count":1})"));
}

// A state file that cannot be read stays as it is: the chunk file has
// already been written or removed, so the hook warns, naming the file, and
// the chunk operation succeeds.
TEST_F(AdapterTest, ChunkHooksWarnOnUnreadableStateAndLeaveIt) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "one"}});
  Build(store);
  WriteTextFile(SeqState(kSeqA), "[not a record]");
  const std::string warning = "chunk totals of sequence " + kSeqA.String() + " not updated: kestrad-seq-state " +
                              kSeqA.String() + " corrupt: json: ";

  // An empty Error means success, so EXPECT_FALSE checks that the save went through in spite of
  // the warning.
  std::vector<std::string> warnings =
      WarningsOf([&] { EXPECT_FALSE(Chunks()->Save(ctx_, kSeqA, {.ID = 7, .Blob = "seven"})); });
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], StartsWith(warning));
  EXPECT_THAT(warnings[0], HasSubstr(SeqState(kSeqA).string()));
  // The chunk itself is on disk; only the totals were left alone.
  EXPECT_EQ(ReadTextFile(dir_ / kSeqA.String() / "7.pbstream"), "seven");

  warnings = WarningsOf([&] { EXPECT_FALSE(Chunks()->Delete(ctx_, kSeqA, {1})); });
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], StartsWith(warning));
  EXPECT_FALSE(std::filesystem::exists(dir_ / kSeqA.String() / "1.pbstream"));
  EXPECT_EQ(ReadTextFile(SeqState(kSeqA)), "[not a record]");
}

TEST_F(AdapterTest, ConcurrentChunkSavesAddUpExactly) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA);
  // A state file exists from the start, so each save takes the adding path. The totals are then a
  // running sum, in which one lost update would show.
  store.sequences.back().state = SequenceState{};
  Build(store);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([this, t] {
        for (int i = 0; i < 20; ++i) {
          // Each thread writes chunks of its own size, 1 to 8 bytes, so the byte total would also
          // reveal whose save was lost.
          EXPECT_FALSE(Chunks()->Save(ctx_, kSeqA, {.ID = 0, .Blob = std::string(t + 1, 'c')}));
        }
      });
    }
  }
  schema::Measurement m = ListOne();
  ASSERT_EQ(m.Sequences.size(), 1u);
  // 8 threads with 20 saves each make 160 chunks; the sizes sum to 20 * 36 = 720 bytes.
  EXPECT_EQ(m.Sequences[0].TotalChunkCount, 160u);
  EXPECT_EQ(m.Sequences[0].TotalChunkSize, 20u * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
}

TEST_F(AdapterTest, SequencesReadAndWriteTheirStateFile) {
  JsonStore store;
  // No state file here: the first find has to count the one 5-byte chunk, while the 10 data points
  // come from the sequence's own record.
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "12345"}}, 10, 20);
  Build(store);
  auto repo = db_->Sequence(Uuid());

  auto found = repo->Find(ctx_, kSeqA);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->TotalDataPoints, 10u);
  EXPECT_EQ(found->UploadMethod, schema::kUploadMethodAuto);
  EXPECT_EQ(found->TotalChunkSize, 5u);
  EXPECT_EQ(found->TotalChunkCount, 1u);

  schema::SequenceUpdate method;
  method.UploadMethod = schema::kUploadMethodExport;
  ASSERT_FALSE(repo->Update(ctx_, kSeqA, method));
  // Changing only the method also stores the counted totals, since the state file is written as a
  // whole.
  EXPECT_EQ(Stored(SeqState(kSeqA)),
            nlohmann::json::parse(R"({"upload_method":"Export","total_chunk_size":5,"total_chunk_count":1})"));

  // One update that spans two places: the data points go to the inner store, the chunk count to
  // the state file. The method set before must survive.
  schema::SequenceUpdate both;
  both.TotalDataPoints = 11;
  both.TotalChunkCount = 4;
  ASSERT_FALSE(repo->Update(ctx_, kSeqA, both));
  found = repo->Find(ctx_, kSeqA);
  EXPECT_EQ(found->TotalDataPoints, 11u);
  EXPECT_EQ(found->UploadMethod, schema::kUploadMethodExport);
  EXPECT_EQ(found->TotalChunkCount, 4u);

  schema::SequenceUpdate points;
  points.TotalDataPoints = 1;
  // An update of a sequence that doesn't exist is reported as not found rather than creating it.
  EXPECT_TRUE(repo->Update(ctx_, kSeqB, points).SameAs(vantrel::jsondb::kErrNotFound));

  // A negative total must not wrap into a large unsigned number; the record is reported as
  // corrupt, to readers and to updates alike.
  WriteTextFile(SeqState(kSeqA), R"({"total_chunk_size":-1})");
  EXPECT_THAT(repo->Find(ctx_, kSeqA).error().Message(),
              StartsWith("kestrad-seq-state " + kSeqA.String() + " corrupt: json: "));
  EXPECT_THAT(repo->Update(ctx_, kSeqA, method).Message(), StartsWith("kestrad-seq-state "));

  // The given totals of 9 are ignored: a newly saved sequence has no chunks yet and starts at
  // zero.
  ASSERT_FALSE(repo->Save(ctx_, Uuid(),
                          {.UUID = kSeqB, .TotalDataPoints = 1, .ExpectedFinalSequenceNumber = 2,
                           .UploadMethod = schema::UploadMethod(), .TotalChunkSize = 9,
                           .TotalChunkCount = 9}));
  // The empty upload method is stored as it is; loading the state turns it into "Auto".
  EXPECT_EQ(Stored(SeqState(kSeqB)),
            nlohmann::json::parse(R"({"upload_method":"","total_chunk_size":0,"total_chunk_count":0})"));
  ASSERT_FALSE(repo->Delete(ctx_, kSeqB));
  // Deleting a sequence removes its whole directory, state file included.
  EXPECT_FALSE(std::filesystem::exists(dir_ / kSeqB.String()));
}

TEST_F(AdapterTest, SaveAndDeleteOfTheMeasurement) {
  JsonStore store;
  Build(store);
  // Build has written a measurement already; removing its file lets the save below start with
  // none.
  std::filesystem::remove(dir_ / "measurement.json");
  schema::Measurement m;
  m.UUID = store.measurement;
  m.EdgeUUID = store.edge;
  m.Name = "fresh";
  m.Description = "d";
  m.Tag = nlohmann::json::parse(R"([7])");
  m.Ended = true;  // not kept: a saved measurement starts over
  ASSERT_FALSE(db_->Measurement()->Save(ctx_, m));
  // The name, description and tag are taken over, while the progress fields start from their
  // defaults: not ended, VALID, nothing sent.
  EXPECT_EQ(Stored(dir_ / ".kestrad-state.json"), nlohmann::json::parse(R"({
      "name":"fresh","description":"d","tag":[7],"ended":false,"collection_state":"",
      "validation":"VALID","id_uploaded":false,"name_and_description_uploaded":false,
      "ended_uploaded":false,"tag_uploaded":false,"completed_uploaded":false})"));
  EXPECT_EQ(ListOne().Name, "fresh");

  // Deleting takes the measurement out of listings but leaves the state file, so HasKestradState
  // still answers true.
  ASSERT_FALSE(db_->Measurement()->Delete(ctx_, m.UUID));
  EXPECT_TRUE(db_->Measurement()->List(ctx_, true)->empty());
  EXPECT_TRUE(HasKestradState(dir_));
}

TEST_F(AdapterTest, TransactionWrapsTheSameAdapters) {
  JsonStore store;
  store.state = Named("in tx");
  store.sequences.emplace_back(kSeqA);
  store.sequences.back().state = SequenceState{"Hold", 0, 0};
  Build(store);
  auto tx = db_->Tx(ctx_);
  ASSERT_TRUE(tx.has_value());
  // Asking a transaction for a transaction gives the same object, not a nested one.
  EXPECT_EQ((*tx)->Tx(ctx_).value().get(), tx->get());
  auto list = (*tx)->Measurement()->List(ctx_, true);
  ASSERT_TRUE(list.has_value());
  // The name comes from the state file, so the transaction's repositories merge just as the
  // database's do.
  EXPECT_EQ((*list)[0].Name, "in tx");
  EXPECT_EQ((*tx)->Sequence(Uuid())->Find(ctx_, kSeqA)->UploadMethod, schema::kUploadMethodHold);
  ASSERT_FALSE((*tx)->Chunk(Uuid())->Save(ctx_, kSeqA, {.ID = 0, .Blob = "tx"}));
  // The total is already updated before Commit: writes through the transaction take effect at once
  // and the chunk hook runs for them too.
  EXPECT_EQ(Stored(SeqState(kSeqA))["total_chunk_count"], 1);
  EXPECT_FALSE((*tx)->Commit());
  EXPECT_FALSE((*tx)->Rollback());
  EXPECT_FALSE(db_->Close());
}

}  // namespace
}  // namespace vantrel::internal::jsondb
