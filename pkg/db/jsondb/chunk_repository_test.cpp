// Chunks, the chunk counter, the hooks and the size of the JSON-file store on
// real export trees.
#include "pkg/db/jsondb/chunk_repository.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/db/jsondb/database.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"

namespace vantrel::jsondb {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using namespace test;

// The letter in the first group matters: a test below renames this sequence's directory to the
// upper-case spelling, which differs from the canonical one in that letter alone.
const Uuid kSeqA = *Uuid::Parse("1a000000-0000-4000-8000-000000000001");
const Uuid kSeqB = *Uuid::Parse("2b000000-0000-4000-8000-000000000002");

// Entries of `dir` cannot be removed while this lives: the directory is
// read-only for a normal user and immutable for root.
class NoRemovalIn {
 public:
  // Removing an entry needs write permission on its directory, which mode 0555 takes away. Root is
  // not held back by mode bits, so for root the immutable flag is set instead. Not every file
  // system supports that flag; ok() then stays false and the test has to skip.
  explicit NoRemovalIn(const std::filesystem::path& dir) : dir_(dir) {
    if (::geteuid() != 0) {
      ok_ = ::chmod(dir.c_str(), 0555) == 0;
      return;
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      // The flags are read first and written back with one bit added, so the directory's other
      // attributes survive.
      flags |= FS_IMMUTABLE_FL;
      ok_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
  }
  // Makes the directory writable again. This has to happen before the fixture's temporary
  // directory goes, or the tree in it could not be deleted; a guard local to a test body ends in
  // time.
  ~NoRemovalIn() {
    if (::geteuid() != 0) {
      ::chmod(dir_.c_str(), 0755);
      return;
    }
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path dir_;
  bool ok_ = false;
};

struct SaveCall {
  Uuid sequence;
  uint64_t id;
  int64_t size;
};
// One AfterDelete call. The requested ids are recorded as passed in, while bytes and count cover
// only the files removed, so count may be smaller than the size of requested.
struct DeleteCall {
  Uuid sequence;
  std::vector<uint64_t> requested;
  int64_t bytes;
  uint64_t count;
};

// Gives each test a store on disk in a temporary directory of its own and records the hook calls.
// A test describes the tree, calls Build, works through the repositories and then checks both the
// files and the recorded calls.
class ChunkStoreTest : public testing::Test {
 protected:
  // Opens the store last, once the tree is written and the hooks are set. Whatever a test puts
  // into the directory before Build is there when the store opens; files added afterwards are seen
  // only by the later operations.
  void Build(const JsonStore& store) {
    WriteJsonStore(dir_, store);
    db_.DBPath = dir_;
    db_.ChunkHooks.AfterSave = [this](const Context&, const Uuid& s, uint64_t id, int64_t size) {
      // Hooks run after the sequence's lock is released, so saves from several threads can arrive
      // here at the same time.
      std::lock_guard lock(calls_mu_);
      saves_.push_back({s, id, size});
      // The call is recorded before this result is returned, so a save whose hook is made to fail
      // still counts in saves_.
      return save_result_;
    };
    db_.ChunkHooks.AfterDelete = [this](const Context&, const Uuid& s,
                                        const std::vector<uint64_t>& ids, int64_t bytes,
                                        uint64_t count) {
      std::lock_guard lock(calls_mu_);
      deletes_.push_back({s, ids, bytes, count});
      return Error();
    };
    ASSERT_FALSE(db_.Open(ctx_));
  }
  std::filesystem::path ChunkPath(const Uuid& s, uint64_t id) {
    return dir_ / s.String() / (std::to_string(id) + ".pbstream");
  }

  // The order of these members matters: dir_ is built from tmp_, and since destruction runs
  // backwards the database is gone before the temporary directory is.
  TempDir tmp_;
  std::filesystem::path dir_ = JsonStoreDir(tmp_.Path(), "http://127.0.0.1:8080", Uuid::New());
  Database db_;
  Context ctx_ = Context::Background();
  std::mutex calls_mu_;  // guards saves_, deletes_
  std::vector<SaveCall> saves_;
  std::vector<DeleteCall> deletes_;
  Error save_result_;
};

TEST_F(ChunkStoreTest, ListGivesCanonicalChunkFilesInNameOrder) {
  JsonStore store;
  // Names are compared as text, so "10.pbstream" comes before "2.pbstream". The blobs are 10 and 2
  // bytes long, which lets the sizes confirm which entry is which.
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{2, "22"}, {10, "1010101010"}});
  Build(store);
  std::filesystem::path seq = dir_ / kSeqA.String();
  // Each name misses the canonical form in its own way: no number, a wrong ending, leading zeros,
  // a sign, or a number too large. 18446744073709551616 is 2^64, one more than a uint64_t can
  // hold.
  for (const char* name : {"x.pbstream", "3.tmp", "007.pbstream", "+5.pbstream", "-1.pbstream",
                           ".pbstream", "18446744073709551616.pbstream", "8.pbstream.tmp"}) {
    WriteTextFile(seq / name, "junk");
  }
  // The name is a valid chunk name, so only the check for directories can keep id 4 out of the
  // list.
  std::filesystem::create_directories(seq / "4.pbstream");

  auto list = db_.Chunk(Uuid())->List(ctx_, kSeqA);
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].ID, 10u);
  EXPECT_EQ((*list)[0].Size, 10);
  EXPECT_EQ((*list)[1].ID, 2u);
  EXPECT_EQ((*list)[1].Size, 2);

  // Every id listed can be found.
  auto found = db_.Chunk(Uuid())->Find(ctx_, kSeqA, {(*list)[0].ID, (*list)[1].ID});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)[0].Blob, "1010101010");
  EXPECT_EQ((*found)[1].Blob, "22");

  EXPECT_TRUE(db_.Chunk(Uuid())->List(ctx_, kSeqB).error().SameAs(kErrNotFound));
}

// A chunk file that is a link could point at any file of the user's: it is
// never listed, and never read.
TEST_F(ChunkStoreTest, AChunkFileThatIsALinkIsNeverRead) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "one"}});
  Build(store);
  WriteTextFile(tmp_.Path() / "secret", "secret");
  std::filesystem::create_symlink(tmp_.Path() / "secret", ChunkPath(kSeqA, 2));
  // This link leads to a real chunk of the same sequence and is refused as well: what counts is
  // that the entry is a link, not where it points.
  std::filesystem::create_symlink(ChunkPath(kSeqA, 1), ChunkPath(kSeqA, 3));

  auto list = db_.Chunk(Uuid())->List(ctx_, kSeqA);
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ID, 1u);
  // Chunk 1 is readable, yet the whole call fails on chunk 2; Find hands out no partial result.
  auto found = db_.Chunk(Uuid())->Find(ctx_, kSeqA, {1, 2});
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().Message(), "open " + ChunkPath(kSeqA, 2).string() + ": is a symbolic link");
}

// A sequence directory named by another form of its UUID holds that
// sequence's chunks for every operation; no directory of the canonical name
// is made beside it.
TEST_F(ChunkStoreTest, ADirectoryNamedByAnotherFormOfTheUuidIsThatSequences) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "one"}, {2, "two"}});
  Build(store);
  const std::filesystem::path upper = dir_ / "1A000000-0000-4000-8000-000000000001";
  // Renamed after the store was opened, so the operations below must find the directory as it is
  // named now.
  std::filesystem::rename(dir_ / kSeqA.String(), upper);
  auto repo = db_.Chunk(Uuid());

  auto list = repo->List(ctx_, kSeqA);
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  EXPECT_EQ(list->size(), 2u);
  auto found = repo->Find(ctx_, kSeqA, {2});
  ASSERT_TRUE(found.has_value()) << found.error().Message();
  EXPECT_EQ((*found)[0].Blob, "two");
  ASSERT_FALSE(repo->Save(ctx_, kSeqA, {.ID = 5, .Blob = "five"}));
  EXPECT_TRUE(std::filesystem::exists(upper / "5.pbstream"));
  ASSERT_FALSE(repo->Delete(ctx_, kSeqA, {1, 2}));
  EXPECT_FALSE(std::filesystem::exists(upper / "1.pbstream"));
  ASSERT_EQ(deletes_.size(), 1u);
  EXPECT_EQ(deletes_[0].count, 2u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / kSeqA.String()));
}

TEST_F(ChunkStoreTest, FindGivesTheRequestedChunksInRequestOrderOrFails) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{5, "five"}, {6, ""}, {7, "seven"}});
  Build(store);
  auto repo = db_.Chunk(Uuid());

  // The order asked for is neither ascending nor descending, so a sorted result would show. Chunk
  // 6 is an empty file and comes back as an empty blob, not as an error.
  auto got = repo->Find(ctx_, kSeqA, {7, 5, 6});
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].ID, 7u);
  EXPECT_EQ((*got)[0].Blob, "seven");
  EXPECT_EQ((*got)[1].Blob, "five");
  EXPECT_EQ((*got)[2].Blob, "");

  auto missing = repo->Find(ctx_, kSeqA, {5, 9});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "chunk 9 not found");

  auto none = repo->Find(ctx_, kSeqB, {});  // not even the directory is needed
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(ChunkStoreTest, SaveNumbersChunksAboveEveryIdFoundOrGiven) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{7, "a"}});
  store.sequences.emplace_back(kSeqB, std::vector<ChunkFile>{{12, "b"}});
  // The leading zeros keep this file from counting as a chunk. If it were read as 100, the first
  // number given out below would be 101 instead of 13.
  WriteTextFile(dir_ / kSeqA.String() / "0100.pbstream", "not addressable");
  WriteTextFile(dir_ / "loose" / "50.pbstream", "in a directory that is no sequence");
  std::filesystem::remove_all(dir_ / "loose");
  Build(store);
  auto repo = db_.Chunk(Uuid());

  // One counter serves the whole store: the largest id found is 12, in the second sequence, so the
  // first sequence gets 13 and the second one 14.
  ASSERT_FALSE(repo->Save(ctx_, kSeqA, {.ID = 0, .Blob = "first"}));
  ASSERT_FALSE(repo->Save(ctx_, kSeqB, {.ID = 0, .Blob = "second!"}));
  EXPECT_EQ(ReadTextFile(ChunkPath(kSeqA, 13)), "first");
  EXPECT_EQ(ReadTextFile(ChunkPath(kSeqB, 14)), "second!");

  // An id given by the caller stays and moves the counter past it.
  ASSERT_FALSE(repo->Save(ctx_, kSeqA, {.ID = 40, .Blob = "given"}));
  // An id below the counter is accepted and leaves the counter at 40, which is why the next chunk
  // becomes 41 and not 21.
  ASSERT_FALSE(repo->Save(ctx_, kSeqA, {.ID = 20, .Blob = "lower"}));
  ASSERT_FALSE(repo->Save(ctx_, kSeqA, {.ID = 0, .Blob = "next"}));
  EXPECT_EQ(ReadTextFile(ChunkPath(kSeqA, 40)), "given");
  EXPECT_EQ(ReadTextFile(ChunkPath(kSeqA, 41)), "next");

  ASSERT_EQ(saves_.size(), 5u);
  EXPECT_EQ(saves_[1].sequence, kSeqB);
  EXPECT_EQ(saves_[1].id, 14u);
  EXPECT_EQ(saves_[1].size, 7);
  EXPECT_EQ(saves_[4].id, 41u);
}

TEST_F(ChunkStoreTest, SaveFailuresComeAfterOrInsteadOfTheWrite) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA);
  Build(store);
  auto repo = db_.Chunk(Uuid());

  // The hook runs once the file is written, so its error reaches the caller while the chunk stays
  // on disk.
  save_result_ = Error::New("hook failed");
  EXPECT_EQ(repo->Save(ctx_, kSeqA, {.ID = 3, .Blob = "kept"}).Message(), "hook failed");
  EXPECT_EQ(ReadTextFile(ChunkPath(kSeqA, 3)), "kept");

  save_result_ = Error();
  // The second sequence has no directory and Save does not create one, so the write itself fails.
  Error no_dir = repo->Save(ctx_, kSeqB, {.ID = 4, .Blob = "x"});
  EXPECT_TRUE(IsNotExist(no_dir)) << no_dir.Message();
  EXPECT_EQ(saves_.size(), 1u);  // no hook without a file
}

TEST_F(ChunkStoreTest, DeleteRemovesWhatExistsAndReportsIt) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "12345"}, {3, "abc"}});
  Build(store);
  std::filesystem::create_directories(dir_ / kSeqA.String() / "4.pbstream");
  auto repo = db_.Chunk(Uuid());

  // Chunk 1 is a file of 5 bytes, 2 does not exist and 4 is a directory. The call succeeds and
  // reports one removal of 5 bytes, though all three ids are passed on to the hook.
  ASSERT_FALSE(repo->Delete(ctx_, kSeqA, {1, 2, 4}));
  EXPECT_FALSE(std::filesystem::exists(ChunkPath(kSeqA, 1)));
  EXPECT_TRUE(std::filesystem::exists(ChunkPath(kSeqA, 3)));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / kSeqA.String() / "4.pbstream"));
  // A request without ids still reaches the hook, so this call and the next each add a record with
  // a count of 0.
  ASSERT_FALSE(repo->Delete(ctx_, kSeqA, {}));
  ASSERT_FALSE(repo->Delete(ctx_, kSeqB, {9}));  // no directory: nothing to remove

  ASSERT_EQ(deletes_.size(), 3u);
  EXPECT_EQ(deletes_[0].sequence, kSeqA);
  EXPECT_THAT(deletes_[0].requested, ElementsAre(1, 2, 4));
  EXPECT_EQ(deletes_[0].bytes, 5);
  EXPECT_EQ(deletes_[0].count, 1u);
  EXPECT_TRUE(deletes_[1].requested.empty());
  EXPECT_EQ(deletes_[1].count, 0u);
  EXPECT_EQ(deletes_[2].bytes, 0);
}

TEST_F(ChunkStoreTest, DeleteFailsWhenAChunkFileCannotBeRemoved) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, "12345"}, {2, "ab"}});
  Build(store);
  {
    // The inner block ends the guard before the checks that follow. If the test is skipped from
    // inside it, the destructor still runs.
    NoRemovalIn guard(dir_ / kSeqA.String());
    if (!guard.ok()) GTEST_SKIP() << "cannot make a directory refuse removals here";
    // Chunks 1 and 2 both resist and chunk 3 does not exist, which is no failure. Delete keeps the
    // first error it meets, so the message names chunk 1.
    Error err = db_.Chunk(Uuid())->Delete(ctx_, kSeqA, {1, 2, 3});
    EXPECT_THAT(err.Message(), HasSubstr("remove " + ChunkPath(kSeqA, 1).string()));
  }
  EXPECT_TRUE(std::filesystem::exists(ChunkPath(kSeqA, 1)));
  EXPECT_TRUE(std::filesystem::exists(ChunkPath(kSeqA, 2)));
  ASSERT_EQ(deletes_.size(), 1u);  // told that nothing was removed
  EXPECT_EQ(deletes_[0].count, 0u);
  EXPECT_EQ(deletes_[0].bytes, 0);
}

TEST_F(ChunkStoreTest, ConcurrentSavesGetDistinctIds) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA);
  store.sequences.emplace_back(kSeqB);
  Build(store);
  {
    // Leaving this block joins the threads, so the lists and saves_ are read below only after the
    // last save has ended.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([this, t] {
        for (int i = 0; i < 25; ++i) {
          // Odd threads write to one sequence and even ones to the other, 4 threads with 25 saves
          // each, so both get 100 chunks while sharing the one counter.
          EXPECT_FALSE(db_.Chunk(Uuid())->Save(ctx_, t % 2 ? kSeqA : kSeqB, {.ID = 0, .Blob = "x"}));
        }
      });
    }
  }
  std::set<uint64_t> ids;
  for (const Uuid& s : {kSeqA, kSeqB}) {
    auto list = db_.Chunk(Uuid())->List(ctx_, s);
    ASSERT_TRUE(list.has_value());
    for (const schema::ChunkAbstract& c : *list) ids.insert(c.ID);
  }
  // The ids of both sequences go into one set, where a number given out twice would leave fewer
  // than 200. As 0 is never stored as an id, 200 distinct ids with 200 as the largest are exactly
  // 1 to 200, without a gap.
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(*ids.rbegin(), 200u);
  EXPECT_EQ(saves_.size(), 200u);
}

TEST_F(ChunkStoreTest, SizeCountsTwoLevelsOfFiles) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA, std::vector<ChunkFile>{{1, std::string(100, 'x')}});
  Build(store);
  WriteTextFile(dir_ / kSeqA.String() / ".kestrad-seq-state.json", std::string(30, 's'));
  // This file lies one level too deep, so its 1000 bytes must not appear in the sum.
  WriteTextFile(dir_ / kSeqA.String() / "deeper" / "file", std::string(1000, 'd'));
  WriteTextFile(dir_ / ".kestrad-state.json", std::string(7, 'k'));
  // The fixed contents add up to 137 bytes. The two JSON files come from the support code, so
  // their sizes are taken from the disk rather than written down here.
  int64_t want = 100 + 30 + 7 +
                 static_cast<int64_t>(std::filesystem::file_size(dir_ / "measurement.json")) +
                 static_cast<int64_t>(std::filesystem::file_size(dir_ / kSeqA.String() / "sequence.json"));
  auto size = db_.Size();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, want);

  // A store whose directory does not exist has size 0 and reports no error, even though it was
  // never opened.
  Database missing;
  missing.DBPath = dir_ / "absent";
  EXPECT_EQ(missing.Size().value(), 0);
}

TEST_F(ChunkStoreTest, SyncedWritesGiveTheSameFiles) {
  JsonStore store;
  store.sequences.emplace_back(kSeqA);
  // Set before Build, so the store is already in this mode when it opens.
  db_.SyncWrites = true;
  Build(store);
  ASSERT_FALSE(db_.Chunk(Uuid())->Save(ctx_, kSeqA, {.ID = 0, .Blob = "synced"}));
  ASSERT_FALSE(db_.Sequence(Uuid())->Save(
      ctx_, Uuid(), {.UUID = kSeqA, .TotalDataPoints = 9, .ExpectedFinalSequenceNumber = 0,
                     .UploadMethod = {}, .TotalChunkSize = {}, .TotalChunkCount = {}}));
  EXPECT_EQ(ReadTextFile(ChunkPath(kSeqA, 1)), "synced");
  EXPECT_EQ(db_.Sequence(Uuid())->Find(ctx_, kSeqA)->TotalDataPoints, 9u);
  // The temporary file must not stay behind next to the finished one.
  EXPECT_FALSE(std::filesystem::exists(dir_ / kSeqA.String() / "sequence.json.tmp"));
}

}  // namespace
}  // namespace vantrel::jsondb
