// Unpacking export zips: where entries may land, what they become, and the
// errors of bad archives.
#include "internal/app/vantrel/exec/unzip.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/log/log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace vantrel::exec {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;
using testing::HasSubstr;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t PermOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The tree below `root`: relative path -> "file" / "dir" / "link".
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string kind = it->is_symlink() ? "link" : it->is_directory() ? "dir" : "file";
    out[fs::relative(it->path(), root).string()] = kind;
  }
  return out;
}

class UnzipTest : public testing::Test {
 protected:
  void SetUp() override {
    old_umask_ = ::umask(022);
    fs::create_directories(work_);
  }
  void TearDown() override { ::umask(old_umask_); }

  std::string Zip(const std::string& name, const std::vector<ZipEntry>& entries) {
    const fs::path p = tmp_ / name;
    test::WriteZip(p, entries);
    return p.string();
  }

  test::TempDir tmp_;
  fs::path work_ = tmp_ / "work";
  mode_t old_umask_ = 0;
};

TEST(CleanPath, ResolvesLikeAPathCleaner) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"", "."},          {"/w/a/b", "/w/a/b"},   {"/w//a/./b/", "/w/a/b"}, {"/w/a/../b", "/w/b"},
      {"/w/../../x", "/x"}, {"/..", "/"},         {"a/../../b", "../b"},    {"./a", "a"},
      {"/w/a/..", "/w"},  {"/w/..a/b", "/w/..a/b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST_F(UnzipTest, FilesLandBelowTheWorkDirectoryWithSafePermissions) {
  const std::string zip = Zip("a.zip", {
                                           ZipEntry::Dir("srv/"),
                                           ZipEntry::File("srv/p/data.json", "{}", 0640),
                                           ZipEntry::File("run.sh", "x", 04755),
                                           ZipEntry::File("locked", "l", 0400),
                                           ZipEntry::File("none", "n", 0),
                                           ZipEntry::Symlink("link", "/etc/passwd"),
                                           ZipEntry::Msdos("dos.txt", "d", 0x01),
                                           ZipEntry::File("/abs/inside.txt", "i"),
                                           ZipEntry::Dir("emptydir/"),
                                       });
  ASSERT_FALSE(UnzipInWorkDir(zip, work_.string()));
  EXPECT_EQ(Tree(work_), (std::map<std::string, std::string>{
                             {"srv", "dir"},
                             {"srv/p", "dir"},
                             {"srv/p/data.json", "file"},
                             {"run.sh", "file"},
                             {"locked", "file"},
                             {"none", "file"},
                             {"link", "file"},  // never a link
                             {"dos.txt", "file"},
                             {"abs", "dir"},
                             {"abs/inside.txt", "file"},
                         }));
  EXPECT_EQ(Read(work_ / "srv/p/data.json"), "{}");
  EXPECT_EQ(Read(work_ / "link"), "/etc/passwd");
  EXPECT_EQ(PermOf(work_ / "srv/p/data.json"), 0640u);
  EXPECT_EQ(PermOf(work_ / "run.sh"), 0755u);  // no set-id bit
  EXPECT_EQ(PermOf(work_ / "locked"), 0600u);  // owner can always rewrite it
  EXPECT_EQ(PermOf(work_ / "none"), 0600u);
  EXPECT_EQ(PermOf(work_ / "link"), 0755u);
  EXPECT_EQ(PermOf(work_ / "dos.txt"), 0644u);
  EXPECT_EQ(PermOf(work_ / "srv"), 0755u);
}

TEST_F(UnzipTest, EntriesThatEscapeTheWorkDirectoryAreRefused) {
  for (const std::string name : {"../evil.txt", "a/../../evil.txt", "a/b/../../../evil.txt", "..", "a/../.."}) {
    SCOPED_TRACE(name);
    fs::remove_all(work_);
    fs::create_directories(work_);
    const std::string zip = Zip("bad.zip", {ZipEntry::File("ok.txt", "fine"), ZipEntry::File(name, "evil")});
    Error err = UnzipInWorkDir(zip, work_.string());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "illegal file path in archive (escapes work directory): \"" + name + "\"");
    EXPECT_FALSE(fs::exists(tmp_ / "evil.txt"));
    EXPECT_EQ(Read(work_ / "ok.txt"), "fine");  // entries before it stay
  }
}

TEST_F(UnzipTest, NeverWritesThroughALink) {
  // Links that something else placed in the work directory: a directory
  // link and a file link, both pointing outside.
  const fs::path outside = tmp_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "target.txt") << "original";
  fs::create_directory_symlink(outside, work_ / "d");
  fs::create_symlink(outside / "target.txt", work_ / "f");

  Error err = UnzipInWorkDir(Zip("a.zip", {ZipEntry::File("d/new.txt", "x")}), work_.string());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "mkdir " + (work_ / "d").string() + ": not a directory");
  err = UnzipInWorkDir(Zip("b.zip", {ZipEntry::File("f", "x")}), work_.string());
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("open " + (work_ / "f").string() + ": "));
  EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"target.txt", "file"}}));
  EXPECT_EQ(Read(outside / "target.txt"), "original");
}

TEST_F(UnzipTest, ASecondZipOverwritesWithAWarning) {
  const std::string first = Zip("1.zip", {ZipEntry::File("x/a.txt", "one", 0400)});
  const std::string second = Zip("2.zip", {ZipEntry::File("x/a.txt", "two", 0400)});
  ASSERT_FALSE(UnzipInWorkDir(first, work_.string()));
  const auto level = log::CurrentLevel.load();
  log::CurrentLevel = log::LogLevel::Debug;
  testing::internal::CaptureStdout();
  Error err = UnzipInWorkDir(second, work_.string());
  const std::string out = testing::internal::GetCapturedStdout();
  log::CurrentLevel = level;
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(Read(work_ / "x/a.txt"), "two");
  const std::string target = (work_ / "x/a.txt").string();
  EXPECT_THAT(out, HasSubstr("overwriting occurred on `" + target + "`"));
  EXPECT_THAT(out, HasSubstr("unzip `" + second + "` to `" + target + "`"));
}

TEST_F(UnzipTest, ArchiveErrorsComeBackUnchanged) {
  std::ofstream(tmp_ / "text.zip") << "just text";
  Error err = UnzipInWorkDir((tmp_ / "text.zip").string(), work_.string());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "zip: not a valid zip file");
  err = UnzipInWorkDir((tmp_ / "none.zip").string(), work_.string());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "open " + (tmp_ / "none.zip").string() + ": no such file or directory");
}

}  // namespace
}  // namespace vantrel::exec
