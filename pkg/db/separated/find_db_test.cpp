/*
 * Runs the export scan against real directory trees and checks the name parsers against tables of
 * cases. ExportTree builds each tree and returns the paths as text, so that expected and reported
 * paths can be compared directly. The first scan test also captures the debug log, which is the
 * only sign of a skipped entry.
 */
#include "pkg/db/separated/find_db.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/log/log.h"

namespace vantrel::separated {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProject1 = "0b7e9f3c-4a1d-4c2e-9f00-000000000001";
constexpr const char* kProject2 = "0b7e9f3c-4a1d-4c2e-9f00-000000000002";

// An export tree in a fresh temporary directory.
class ExportTree {
 public:
  // Clears what an earlier run may have left, since a leftover entry would change the scan. Trees
  // alive at the same time need different names.
  explicit ExportTree(const std::string& name) : root_(fs::path(testing::TempDir()) / ("find_db_" + name)) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // Runs also when a failed ASSERT returns early from the test, so the tree does not stay behind.
  ~ExportTree() { fs::remove_all(root_); }

  std::string Dir(const std::string& rel) {
    fs::create_directories(root_ / rel);
    return (root_ / rel).string();
  }
  // Creates the parent directories too, so one call sets up server, project and database. The
  // content is a mere "x" because the scan judges names and kinds and does not open the files.
  std::string File(const std::string& rel) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << "x";
    return (root_ / rel).string();
  }
  std::string Root() const { return root_.string(); }

 private:
  fs::path root_;
};

TEST(FindDbTest, FindsStoresInOrderAndSkipsOtherEntries) {
  ExportTree t("full");
  const std::string p1 = std::string("https+corvane.example/") + kProject1 + "/";
  const std::string p2 = std::string("http+10.0.0.1#8080/") + kProject2 + "/";
  // Shares its server with p2 but has the lower project UUID, so its store must come first
  // although it is created last.
  const std::string p3 = std::string("http+10.0.0.1#8080/") + kProject1 + "/";
  std::string b_db = t.File(p1 + "b.db");
  std::string leap = t.Dir(p1 + "20240229_235959.999");
  std::string dot_db = t.File(p1 + ".db");
  std::string a_db = t.File(p2 + "a.db");
  std::string store = t.Dir(p3 + "20231231_000000.000");
  // These cover wrong case, a database extension that is not the last one, and no extension.
  std::vector<std::string> skipped_files = {t.File(p1 + "x.DB"), t.File(p1 + "x.db.bak"), t.File(p1 + "notes")};
  // In turn: a day February lacks, two and four millisecond digits, hour 24, and a directory with
  // a file's extension.
  std::vector<std::string> skipped_dirs = {
      t.Dir(p1 + "20230230_000000.000"), t.Dir(p1 + "20240101_000000.00"), t.Dir(p1 + "20240101_000000.0000"),
      t.Dir(p1 + "20240101_240000.000"), t.Dir(p1 + "dir.db")};
  std::string stray_top = t.File("README");
  std::string stray_project = t.File("https+corvane.example/readme.txt");
  const std::string link = t.Root() + "/https+corvane.example/" + kProject1 + "/20240101_000000.000";
  // The link's name is a valid timestamp and its target a real store, so only the link test in the
  // scan can exclude it.
  fs::create_directory_symlink(leap, link);

  log::LogLevel saved = log::CurrentLevel;
  log::CurrentLevel = log::LogLevel::Debug;
  testing::internal::CaptureStdout();
  // The trailing slash must not show up in the reported paths, which are compared with ones built
  // without it.
  Result<std::vector<DBMeta>> dbs = FindDB(t.Root() + "/");
  std::string out = testing::internal::GetCapturedStdout();
  // Restored before the first ASSERT, which would leave the function on failure and keep later
  // tests at debug level.
  log::CurrentLevel = saved;

  ASSERT_TRUE(dbs) << dbs.error().Message();
  struct Want {
    std::string path, url, project;
    bool is_dir;
  };
  // Sorted by server, project, then entry: "http+" precedes "https+", and within one project
  // ".db", "2024..." and "b.db" follow byte order.
  const std::vector<Want> want = {
      {store, "http://10.0.0.1:8080", kProject1, true},
      {a_db, "http://10.0.0.1:8080", kProject2, false},
      {dot_db, "https://corvane.example", kProject1, false},
      {leap, "https://corvane.example", kProject1, true},
      {b_db, "https://corvane.example", kProject1, false},
  };
  // Must stop the test on a mismatch, because the loop indexes dbs by the size of want.
  ASSERT_EQ(dbs->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*dbs)[i].Path, want[i].path) << i;
    EXPECT_EQ((*dbs)[i].ServerUrl, want[i].url) << i;
    EXPECT_EQ((*dbs)[i].ProjectUuid.String(), want[i].project) << i;
    EXPECT_EQ((*dbs)[i].IsDir, want[i].is_dir) << i;
  }
  EXPECT_THAT(out, testing::HasSubstr("ignoring non-directory server URL entry `" + stray_top + "`"));
  EXPECT_THAT(out, testing::HasSubstr("ignoring non-directory project URL entry `" + stray_project + "`"));
  for (const std::string& f : skipped_files) {
    EXPECT_THAT(out, testing::HasSubstr("ignoring unknown extension database entry `" + f + "`"));
  }
  for (const std::string& d : skipped_dirs) {
    EXPECT_THAT(out, testing::HasSubstr("ignoring non-jsondb directory database entry `" + d + "`"));
  }
  // A link to a store directory is no directory of the tree.
  EXPECT_THAT(out, testing::HasSubstr("ignoring unknown extension database entry `" + link + "`"));
}

TEST(FindDbTest, BadNamesEndTheWholeScan) {
  {
    ExportTree t("stray_dir");
    t.File(std::string("http+host/") + kProject1 + "/a.db");
    // "_" sorts before "h", so this directory is met first and the scan ends before it reaches the
    // valid database.
    t.Dir("__MACOSX");
    Result<std::vector<DBMeta>> dbs = FindDB(t.Root());
    ASSERT_FALSE(dbs);
    EXPECT_EQ(dbs.error().Message(), "invalid escaped server-url: '__MACOSX': must be '<scheme>://<host>[:<port>]'");
  }
  {
    ExportTree t("bad_project");
    t.File(std::string("http+host/") + kProject1 + "/a.db");
    // "0b7e..." sorts before "not-a-uuid", so a.db has already been found when the scan fails, and
    // the result is still an error.
    t.Dir("http+host/not-a-uuid");
    Result<std::vector<DBMeta>> dbs = FindDB(t.Root());
    ASSERT_FALSE(dbs);
    EXPECT_EQ(dbs.error().Message(), "invalid project uuid 'not-a-uuid'");
  }
  {
    // An existing root without entries is a success with no databases; a root that does not exist
    // is an error from opening it.
    ExportTree t("empty");
    Result<std::vector<DBMeta>> dbs = FindDB(t.Root());
    ASSERT_TRUE(dbs);
    EXPECT_TRUE(dbs->empty());
    Result<std::vector<DBMeta>> missing = FindDB(t.Root() + "/missing");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error().Message(), testing::StartsWith("open "));
  }
}

TEST(FindDbTest, UnescapeServerUrl) {
  struct Case {
    std::string name;
    std::string url;  // empty: fails
  };
  const Case cases[] = {
      {"http+host#8080", "http://host:8080"},
      {"https+corvane.example", "https://corvane.example"},
      {"http+host#", "http://host:"},
      {"http+host#80#1", ""},
      {"hostonly", ""},
      {"http+a+b", ""},
      {"HTTP+host", ""},
  };
  for (const Case& c : cases) {
    Result<std::string> u = UnescapeServerURL(c.name);
    if (c.url.empty()) {
      ASSERT_FALSE(u) << c.name;
      // The message must quote the directory name as it was given, not the text after replacement.
      EXPECT_THAT(u.error().Message(), testing::StartsWith("invalid escaped server-url: '" + c.name + "': "));
    } else {
      ASSERT_TRUE(u) << c.name << ": " << u.error().Message();
      EXPECT_EQ(*u, c.url);
    }
  }
}

TEST(FindDbTest, StoreTimestamp) {
  // Leap years are tried with 2024, 2023, 2100 and 2000. "2023010_1000000.000" has the right
  // length but its underscore one place early, and ".+12" has a sign that a lenient number parser
  // could take.
  const std::pair<const char*, bool> cases[] = {
      {"20240229_235959.999", true},  {"20230101_000000.000", true},  {"20230229_000000.000", false},
      {"21000229_000000.000", false}, {"20000229_000000.000", true},  {"20230230_000000.000", false},
      {"20231301_000000.000", false}, {"20230001_000000.000", false}, {"20230100_000000.000", false},
      {"20230101_240000.000", false}, {"20230101_006000.000", false}, {"20230101_000060.000", false},
      {"20230101_000000.00", false},  {"20230101_000000.0000", false}, {"20230101-000000.000", false},
      {"20230101_000000,000", false}, {"2023010_1000000.000", false}, {"20230101_000000.+12", false},
      {"20230101_000000.000x", false},
  };
  for (auto [name, ok] : cases) EXPECT_EQ(IsStoreTimestamp(name), ok) << name;
}

}  // namespace
}  // namespace vantrel::separated
