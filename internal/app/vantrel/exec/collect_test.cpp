// Finding the databases of a run: the in-place directory first, then the
// unpacked zips, and the errors that end the run before any upload.
#include "internal/app/vantrel/exec/collect.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace vantrel::exec {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;
using testing::HasSubstr;
using testing::StartsWith;

// A fixed project shared by the stores in these tests, so they differ only in server and stamp.
// The dereference relies on the literal being a valid UUID.
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");

// Gives each test its own temporary directory with an empty work directory inside it. The
// temporary directory is declared first because the work path is built from it.
class CollectTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(work_); }

  // A zip of one JSON store of `server`, stamped `stamp`.
  std::string StoreZip(const std::string& name, const std::string& server, const std::string& stamp) {
    // Each zip gets a tree of its own, such as "tree-a.zip" for "a.zip", so that no archive picks
    // up a store written for another.
    const fs::path root = tmp_ / ("tree-" + name);
    test::WriteJsonStore(test::JsonStoreDir(root, server, kProject, stamp), test::JsonStore{});
    const fs::path zip = tmp_ / name;
    test::WriteZipOfTree(zip, root);
    return zip.string();
  }

  test::TempDir tmp_;
  fs::path work_ = tmp_ / "work";
};

// The in-place server is named "zz" so that it would come last if the whole list were sorted;
// finding it at index 0 shows that the two sources are joined and not sorted together.
TEST_F(CollectTest, InPlaceDirectoryFirstThenTheZipsMerged) {
  const fs::path in_place = tmp_ / "in-place";
  test::WriteJsonStore(test::JsonStoreDir(in_place, "http://zz.example:1", kProject), test::JsonStore{});
  // The zip with the higher address is passed first, yet its store is expected last: within the
  // work directory the order comes from the server directories, not from the arguments.
  const std::string a = StoreZip("a.zip", "http://127.0.0.2:8080", "20240101_000000.000");
  const std::string b = StoreZip("b.zip", "http://127.0.0.1:8080", "20240101_000000.000");
  // Same server, project and stamp as b.zip, so it unpacks onto the same path. Four stores are
  // written in all, and three are expected.
  const std::string again = StoreZip("c.zip", "http://127.0.0.1:8080", "20240101_000000.000");

  auto dbs = CollectDatabases({a, b, again}, work_.string(), in_place.string());
  ASSERT_TRUE(dbs) << dbs.error().Message();
  ASSERT_EQ(dbs->size(), 3u);  // the store in two zips is found once
  EXPECT_EQ((*dbs)[0].ServerUrl, "http://zz.example:1");
  EXPECT_THAT((*dbs)[0].Path, StartsWith(in_place.string()));
  EXPECT_EQ((*dbs)[1].ServerUrl, "http://127.0.0.1:8080");  // sorted by server directory
  EXPECT_EQ((*dbs)[2].ServerUrl, "http://127.0.0.2:8080");
  EXPECT_THAT((*dbs)[1].Path, StartsWith(work_.string()));
  EXPECT_TRUE((*dbs)[1].IsDir);
}

TEST_F(CollectTest, ErrorsNameTheirSource) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read as a zip.
  std::ofstream(tmp_ / "text.zip") << "no zip";
  const std::string good = StoreZip("good.zip", "http://127.0.0.1:8080", "20240101_000000.000");
  const std::string bad = (tmp_ / "text.zip").string();
  // A valid zip goes first, so the message has to name the argument that failed and not simply the
  // first one.
  auto dbs = CollectDatabases({good, bad}, work_.string(), "");
  ASSERT_FALSE(dbs);
  EXPECT_EQ(dbs.error().Message(), "failed to unzip '" + bad + "': zip: not a valid zip file");

  const std::string escaping = (tmp_ / "escape.zip").string();
  // The entry name climbs two levels above its target directory; the error must quote that name
  // and the zip that holds it.
  test::WriteZip(escaping, {ZipEntry::File("../../x", "x")});
  dbs = CollectDatabases({escaping}, work_.string(), "");
  ASSERT_FALSE(dbs);
  EXPECT_EQ(dbs.error().Message(),
            "failed to unzip '" + escaping + "': illegal file path in archive (escapes work directory): \"../../x\"");

  // With no zips and a missing upload directory, the failure comes from the first search. Its
  // message carries the directory, unlike the one for the work directory below.
  dbs = CollectDatabases({}, work_.string(), (tmp_ / "missing").string());
  ASSERT_FALSE(dbs);
  EXPECT_THAT(dbs.error().Message(), StartsWith("failed loading databases from '" + (tmp_ / "missing").string() + "': "));

  const std::string unrelated = (tmp_ / "unrelated.zip").string();
  test::WriteZip(unrelated, {ZipEntry::File("readme.txt", "hi"), ZipEntry::File("docs/a.txt", "a")});
  // good.zip was unpacked here by the first case, and its store would still be there. Emptying the
  // directory leaves only the unrelated files for the search.
  fs::remove_all(work_);
  fs::create_directories(work_);
  dbs = CollectDatabases({unrelated}, work_.string(), "");
  ASSERT_FALSE(dbs);
  EXPECT_THAT(dbs.error().Message(), StartsWith("failed loading databases: "));
}

// The counterpart of the unrelated zip above: that one also holds a docs directory and makes the
// search fail, while a loose file alone gives an empty list and no error.
TEST_F(CollectTest, NoExportTreeIsNoDatabase) {
  const std::string loose = (tmp_ / "loose.zip").string();
  test::WriteZip(loose, {ZipEntry::File("readme.txt", "hi")});
  auto dbs = CollectDatabases({loose}, work_.string(), "");
  ASSERT_TRUE(dbs) << dbs.error().Message();
  EXPECT_TRUE(dbs->empty());
}

}  // namespace
}  // namespace vantrel::exec
