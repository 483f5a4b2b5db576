/*
 * Checks where SetupWorkDir creates its directory, which base paths it refuses, and how far
 * RemoveWorkDir's deletion reaches. Each test works beneath its own temporary directory.
 */
#include "internal/app/vantrel/exec/work_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vantrel::exec {
namespace {

namespace fs = std::filesystem;

TEST(WorkDir, MadeInsideTheOptionOrTheTemporaryDirectory) {
  test::TempDir tmp;
  // The expected name prefix is read from the running test binary through /proc, which ties this
  // test to Linux.
  const std::string exe = fs::read_symlink("/proc/self/exe").filename().string();

  Result<std::string> a = SetupWorkDir(tmp.Path().string());
  ASSERT_TRUE(a) << a.error().Message();
  Result<std::string> b = SetupWorkDir(tmp.Path().string());
  ASSERT_TRUE(b);
  EXPECT_NE(*a, *b);
  for (const std::string& d : {*a, *b}) {
    EXPECT_TRUE(fs::is_directory(d));
    EXPECT_EQ(fs::path(d).parent_path(), tmp.Path());
    // With start position 0, rfind can match only at index 0, so this tests for a prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(fs::path(d).filename().string().rfind(exe + "-", 0), 0u) << d;
  }

  // Empty option: the system's temporary directory, which TMPDIR names.
  const char* old = getenv("TMPDIR");
  // Copied because the setenv below may invalidate the text that getenv returned.
  std::string saved = old ? old : "";
  fs::create_directories(tmp / "sys");
  setenv("TMPDIR", (tmp / "sys").c_str(), 1);
  Result<std::string> c = SetupWorkDir("");
  // Set back before the assertion: a failing ASSERT_TRUE leaves the test at once, and later tests
  // would then see the changed TMPDIR.
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(fs::path(*c).parent_path(), tmp / "sys");
}

TEST(WorkDir, OptionMustBeAnExistingDirectory) {
  test::TempDir tmp;
  std::ofstream(tmp / "file") << "x";
  for (const std::string& opt : {(tmp / "file").string(), (tmp / "missing").string()}) {
    Result<std::string> d = SetupWorkDir(opt);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().Message(), "'" + opt + "' is not directory");
  }
}

TEST(WorkDir, RemovalTakesTheTreeButNotWhatLinksPointTo) {
  test::TempDir tmp;
  fs::create_directories(tmp / "keep");
  std::ofstream(tmp / "keep/precious") << "x";
  Result<std::string> d = SetupWorkDir(tmp.Path().string());
  ASSERT_TRUE(d);
  fs::create_directories(fs::path(*d) / "a/b");
  std::ofstream(fs::path(*d) / "a/b/f") << "y";
  // The link leads out of the tree, so a removal that followed it would delete `precious`.
  fs::create_directory_symlink(tmp / "keep", fs::path(*d) / "a/link");
  RemoveWorkDir(*d);
  EXPECT_FALSE(fs::exists(*d));
  EXPECT_TRUE(fs::exists(tmp / "keep/precious"));
}

}  // namespace
}  // namespace vantrel::exec
