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

// Binary mode keeps the bytes exactly as written. A file that cannot be opened reads as empty, so
// a missing file shows up as a mismatch with the expected text.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t PermOf(const fs::path& p) {
  // lstat looks at the name itself, so a link would report its own bits, not its target's. The
  // mask 07777 keeps the set-id bits next to the nine permission bits, so one that slipped through
  // makes a comparison fail.
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The tree below `root`: relative path -> "file" / "dir" / "link".
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator does not descend into directory links by default, so a link is listed but nothing
  // behind it is.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // The link test has to come first: is_directory follows links and would report a link to a
    // directory as "dir".
    std::string kind = it->is_symlink() ? "link" : it->is_directory() ? "dir" : "file";
    out[fs::relative(it->path(), root).string()] = kind;
  }
  return out;
}

// Gives each test an empty work directory inside its own temporary directory. Zips and other
// helper files go beside the work directory, so its tree holds only what the unpacking, or the
// test itself, put there.
class UnzipTest : public testing::Test {
 protected:
  void SetUp() override {
    // The umask belongs to the whole process and decides the final modes: with 022, directories
    // requested with 0777 end up as 0755. TearDown puts the former value back.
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
  // Initialized from tmp_, so it must stay declared after it.
  fs::path work_ = tmp_ / "work";
  mode_t old_umask_ = 0;
};

TEST(CleanPath, ResolvesLikeAPathCleaner) {
  // In "/w/../../x" the first ".." removes "w" and the second is dropped, because nothing lies
  // above the root. The relative "a/../../b" has to keep its second "..", which gives "../b".
  // "..a" is an ordinary name, since only a part that is exactly ".." moves up.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"", "."},          {"/w/a/b", "/w/a/b"},   {"/w//a/./b/", "/w/a/b"}, {"/w/a/../b", "/w/b"},
      {"/w/../../x", "/x"}, {"/..", "/"},         {"a/../../b", "../b"},    {"./a", "a"},
      {"/w/a/..", "/w"},  {"/w/..a/b", "/w/..a/b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

// Runs `fn` at log level debug and returns what the log wrote.
template <class Fn>
std::string LogOf(Fn&& fn) {
  // The level is shared by the whole process, so the old one is saved here and restored before
  // returning.
  const auto level = log::CurrentLevel.load();
  log::CurrentLevel = log::LogLevel::Debug;
  testing::internal::CaptureStdout();
  fn();
  const std::string out = testing::internal::GetCapturedStdout();
  log::CurrentLevel = level;
  return out;
}

// The expected modes follow from (perm & 0777) | 0600: 04755 becomes 0755, while 0400 and 0 both
// become 0600. The umask 022 takes nothing more from these. "/abs/inside.txt" is joined to the
// work directory as text and therefore lands at abs/inside.txt below it.
TEST_F(UnzipTest, FilesLandBelowTheWorkDirectoryWithSafePermissions) {
  const std::string zip = Zip("a.zip", {
                                           ZipEntry::Dir("srv/"),
                                           ZipEntry::File("srv/p/data.json", "{}", 0640),
                                           ZipEntry::File("run.sh", "x", 04755),
                                           ZipEntry::File("locked", "l", 0400),
                                           ZipEntry::File("none", "n", 0),
                                           ZipEntry::Msdos("dos.txt", "d", 0x01),
                                           ZipEntry::File("/abs/inside.txt", "i"),
                                           ZipEntry::Dir("emptydir/"),
                                       });
  // An Error tests true when it holds a failure, so ASSERT_FALSE means that the unpacking
  // succeeded.
  ASSERT_FALSE(UnzipInWorkDir(zip, work_.string()));
  // The whole tree is compared, so an unexpected path fails too. "emptydir" is absent because a
  // directory entry creates nothing; "srv" exists only because a file lies below it.
  EXPECT_EQ(Tree(work_), (std::map<std::string, std::string>{
                             {"srv", "dir"},
                             {"srv/p", "dir"},
                             {"srv/p/data.json", "file"},
                             {"run.sh", "file"},
                             {"locked", "file"},
                             {"none", "file"},
                             {"dos.txt", "file"},
                             {"abs", "dir"},
                             {"abs/inside.txt", "file"},
                         }));
  EXPECT_EQ(Read(work_ / "srv/p/data.json"), "{}");
  EXPECT_EQ(PermOf(work_ / "srv/p/data.json"), 0640u);
  EXPECT_EQ(PermOf(work_ / "run.sh"), 0755u);  // no set-id bit
  EXPECT_EQ(PermOf(work_ / "locked"), 0600u);  // owner can always rewrite it
  EXPECT_EQ(PermOf(work_ / "none"), 0600u);
  EXPECT_EQ(PermOf(work_ / "dos.txt"), 0644u);
  EXPECT_EQ(PermOf(work_ / "srv"), 0755u);
}

// Ordinary files stand before and after the five special entries, which shows that passing over an
// entry does not end the walk.
TEST_F(UnzipTest, LinksDevicesAndPipesArePassedOverWithAWarning) {
  const std::string zip = Zip("a.zip", {
                                           ZipEntry::File("d/a.pbstream", "chunk"),
                                           ZipEntry::Symlink("d/2.pbstream", "/etc/hostname"),
                                           ZipEntry::Special("d/tty", S_IFCHR),
                                           ZipEntry::Special("d/disk", S_IFBLK),
                                           ZipEntry::Special("d/fifo", S_IFIFO),
                                           ZipEntry::Special("d/sock", S_IFSOCK),
                                           ZipEntry::File("d/b.pbstream", "more"),
                                       });
  Error err;
  const std::string out = LogOf([&] { err = UnzipInWorkDir(zip, work_.string()); });
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(Tree(work_), (std::map<std::string, std::string>{
                             {"d", "dir"}, {"d/a.pbstream", "file"}, {"d/b.pbstream", "file"}}));
  for (const auto& [name, kind] : std::vector<std::pair<std::string, std::string>>{
           {"d/2.pbstream", "symbolic link"},
           {"d/tty", "device"},
           {"d/disk", "device"},
           {"d/fifo", "named pipe"},
           {"d/sock", "socket"}}) {
    // The leading "]: " ties the text to the start of the message and the newline to its end, so
    // added words on either side would fail the match.
    EXPECT_THAT(out, HasSubstr("]: passing over zip entry \"" + name + "\" of `" + zip + "`: a " + kind +
                               " is never extracted\n"));
  }
  // Counts all warnings, so a repeated one or an unrelated one, such as an overwrite, fails as
  // well. The search resumes one character past the previous hit.
  size_t warnings = 0;
  for (size_t at = out.find("WARN ["); at != std::string::npos; at = out.find("WARN [", at + 1)) ++warnings;
  EXPECT_EQ(warnings, 5u);
}

TEST_F(UnzipTest, DeclaredSizesMustFitTheFreeSpace) {
  // The entry holds 4 bytes but declares 2^50; the space check goes by the declared figure alone.
  ZipEntry big = ZipEntry::File("big.bin", "tiny");
  big.declared_size = uint64_t{1} << 50;  // a petabyte: no test machine has it free
  // If the 5000 bytes of the link target were counted, the total would be 6024 instead of 1000 +
  // 24 = 1024, and the exact fit below would be refused.
  ZipEntry link = ZipEntry::Symlink("l", std::string(5000, 'x'));  // not written, not counted
  const std::string zip = Zip("a.zip", {ZipEntry::File("a.txt", std::string(1000, 'a')), ZipEntry::Dir("d/"),
                                        ZipEntry::File("d/b.txt", std::string(24, 'b')), link});
  std::vector<std::string> asked;
  auto free_space = [&](uint64_t bytes) {
    return [&asked, bytes](const std::string& dir) -> Result<uint64_t> {
      asked.push_back(dir);
      return bytes;
    };
  };
  // 1024 bytes declared: they fit in exactly 1024 free bytes, not in 1023.
  ASSERT_FALSE(UnzipInWorkDir(zip, work_.string(), free_space(1024)));
  // One query for the whole archive, not one for each entry.
  EXPECT_EQ(asked, std::vector<std::string>{work_.string()});
  // Clears the files of the successful run; otherwise the emptiness check below could not show
  // that the refused run wrote nothing.
  fs::remove_all(work_);
  fs::create_directories(work_);
  Error err = UnzipInWorkDir(zip, work_.string(), free_space(1023));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "not enough free space in '" + work_.string() +
                               "': the zip's files take 1024 bytes, 1023 bytes are free");
  EXPECT_TRUE(fs::is_empty(work_));  // refused before anything was written

  // With the real figure of the file system.
  const std::string huge = Zip("huge.zip", {ZipEntry::File("a.txt", "a"), big});
  // Uses the default argument, FreeSpace. The one byte of a.txt is the + 1 in the expected total.
  err = UnzipInWorkDir(huge, work_.string());
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("not enough free space in '" + work_.string() + "': the zip's files take " +
                                       std::to_string((uint64_t{1} << 50) + 1) + " bytes, "));
  EXPECT_TRUE(fs::is_empty(work_));

  const Error broken = Error::New("statfs failed");
  // A failing query ends the run with that same error, without added text.
  err = UnzipInWorkDir(zip, work_.string(), [&](const std::string&) -> Result<uint64_t> { return Fail(broken); });
  EXPECT_TRUE(err.SameAs(broken));
}

// The declared sizes add up to 4 + 100 + 1 = 105 bytes, so the free-space check lets the archive
// pass and the excess is noticed only while the entry is being read.
TEST_F(UnzipTest, AnEntryThatGrowsPastItsDeclaredSizeIsCutOffWithAnError) {
  ZipEntry grows = ZipEntry::File("x/grows.bin", std::string(3 * 1024 * 1024, 'g'));
  grows.declared_size = 100;
  const std::string zip = Zip("a.zip", {ZipEntry::File("ok.txt", "fine"), grows, ZipEntry::File("after", "a")});
  Error err = UnzipInWorkDir(zip, work_.string());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "zip: entry \"x/grows.bin\" holds more than the 100 bytes it declares");
  // An upper bound, because the test does not fix how much is written before the error. The
  // partial file stays on disk: extraction does not delete it.
  EXPECT_LE(fs::file_size(work_ / "x/grows.bin"), 100u);
  EXPECT_FALSE(fs::exists(work_ / "after"));  // the first failure ends the unpacking
}

// Each name, joined to the work directory and cleaned, ends at its parent or at evil.txt in that
// parent. With the root /t/work, "a/../../evil.txt" becomes "/t/evil.txt", which lacks the prefix
// "/t/work/". The bare ".." becomes "/t" and is refused the same way.
TEST_F(UnzipTest, EntriesThatEscapeTheWorkDirectoryAreRefused) {
  for (const std::string name : {"../evil.txt", "a/../../evil.txt", "a/b/../../../evil.txt", "..", "a/../.."}) {
    SCOPED_TRACE(name);
    // A fresh directory each round, so that the ok.txt found at the end comes from this round's
    // zip.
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

  // mkdirat reports EEXIST for the link, which is accepted; the openat with O_NOFOLLOW that
  // follows is what refuses it. ELOOP is turned into ENOTDIR, hence the fixed wording.
  Error err = UnzipInWorkDir(Zip("a.zip", {ZipEntry::File("d/new.txt", "x")}), work_.string());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "mkdir " + (work_ / "d").string() + ": not a directory");
  err = UnzipInWorkDir(Zip("b.zip", {ZipEntry::File("f", "x")}), work_.string());
  ASSERT_TRUE(err);
  // Here the link is the last element, so the open of the file itself fails. Only the start of the
  // message is compared, leaving the system's reason open.
  EXPECT_THAT(err.Message(), HasSubstr("open " + (work_ / "f").string() + ": "));
  EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"target.txt", "file"}}));
  EXPECT_EQ(Read(outside / "target.txt"), "original");
}

// Both entries carry mode 0400. Without the added owner bits the first file would be read-only,
// and an ordinary user could not open it for writing the second time.
TEST_F(UnzipTest, ASecondZipOverwritesWithAWarning) {
  const std::string first = Zip("1.zip", {ZipEntry::File("x/a.txt", "one", 0400)});
  const std::string second = Zip("2.zip", {ZipEntry::File("x/a.txt", "two", 0400)});
  ASSERT_FALSE(UnzipInWorkDir(first, work_.string()));
  Error err;
  const std::string out = LogOf([&] { err = UnzipInWorkDir(second, work_.string()); });
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(Read(work_ / "x/a.txt"), "two");
  const std::string target = (work_ / "x/a.txt").string();
  EXPECT_THAT(out, HasSubstr("overwriting occurred on `" + target + "`"));
  EXPECT_THAT(out, HasSubstr("unzip `" + second + "` to `" + target + "`"));
}

// Both cases fail while the archive is being opened, before the free space is asked for or an
// entry is visited.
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
