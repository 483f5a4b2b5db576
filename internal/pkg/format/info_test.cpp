/*
 * Tests the exact JSON text of the info file and its replacement on disk. The write test uses a
 * directory of its own, first replacing an old file and then forcing a failure to see that the
 * earlier content survives.
 */
#include "internal/pkg/format/info.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace vantrel::format {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InfoTest, Encoding) {
  Time t = Time::FromUnix(1797686440, 500000000);  // 2026-12-19T13:20:40.5Z
  Status s;
  s.Code = kStatusConnected;
  s.DataIds = std::map<std::string, int64_t>{{"b", 2}, {"a<1>", -1}};
  EXPECT_EQ(EncodeInfo(Info{s, Metrics{1000}, t}),
            R"({"status":{"code":"connected","error":"","data_ids":{"a\u003c1\u003e":-1,"b":2}},)"
            R"("metrics":{"bitrate":1000},"UpdateTime":"2026-12-19T13:20:40.5Z"})");

  Status e;
  e.SetError("no connection");
  EXPECT_EQ(EncodeInfo(Info{e, std::nullopt, Time::FromUnix(1797686440)}),
            R"({"status":{"code":"error","error":"no connection","data_ids":null},"metrics":null,)"
            R"("UpdateTime":"2026-12-19T13:20:40Z"})");
  // A default Time is written as the first instant of year 1, not as null.
  EXPECT_EQ(EncodeInfo(Info{}), R"({"status":null,"metrics":null,"UpdateTime":"0001-01-01T00:00:00Z"})");
}

TEST(InfoTest, WriteReplacesTheFileWhole) {
  fs::path dir = fs::path(testing::TempDir()) / "info_write";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string path = (dir / "info.json").string();
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms(0600));

  // The umask applies to the whole process, so it is put back right after the write. 0002 takes no
  // bit away from 0664.
  mode_t saved = umask(0002);
  Status s;
  s.Code = kStatusQuiet;
  Error err = WriteInfoFile(path, s, Metrics{8}, Time::FromUnix(0));
  umask(saved);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(Read(path), R"({"status":{"code":"quiet","error":"","data_ids":null},"metrics":{"bitrate":8},)"
                        R"("UpdateTime":"1970-01-01T00:00:00Z"})");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The old file had 0600, so this mode shows that the new file took its place.
  EXPECT_EQ(st.st_mode & 0777, 0664u);

  // A failed write leaves the previous file as it was.
  fs::create_directory(path + ".tmp");
  // A directory now occupies the temporary name, so opening it for writing fails before any
  // rename.
  err = WriteInfoFile(path, std::nullopt, std::nullopt, Time::FromUnix(0));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("open " + path + ".tmp: ", 0), 0u) << err.Message();
  EXPECT_NE(Read(path).find("quiet"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::format
