#include "platform/zip/zip.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace vantrel::zip {
namespace {

using test::ZipEntry;

std::string ReadAll(Reader& r, const Entry& e) {
  std::string out;
  Error err = r.Read(e, [&](std::string_view piece) {
    out.append(piece);
    return Error{};
  });
  EXPECT_FALSE(err) << err.Message();
  return out;
}

TEST(ZipReader, EntriesInArchiveOrderWithKindAndPermissions) {
  test::TempDir tmp;
  std::string big(300 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  test::WriteZip(tmp / "a.zip", {
                                    ZipEntry::Dir("d/"),
                                    ZipEntry::File("d/run.sh", "#!/bin/sh\n", 04755),
                                    ZipEntry::File("big.bin", big, 0600),
                                    ZipEntry::Symlink("link", "/etc/passwd"),
                                    ZipEntry::Msdos("ro.txt", "r", 0x01),
                                    ZipEntry::Msdos("w.txt", "w", 0x20),
                                    ZipEntry::Msdos("dosdir", "", 0x10),
                                });
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  const auto& es = (*r)->Entries();
  ASSERT_EQ(es.size(), 7u);
  struct Want {
    std::string name;
    bool dir, special;
    uint32_t perm;
  };
  std::vector<Want> want = {
      {"d/", true, false, 0755},     {"d/run.sh", false, false, 0755}, {"big.bin", false, false, 0600},
      {"link", false, true, 0777},   {"ro.txt", false, false, 0444},   {"w.txt", false, false, 0666},
      {"dosdir", true, false, 0666},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(es[i].Index, i);
    EXPECT_EQ(es[i].Name, want[i].name);
    EXPECT_EQ(es[i].IsDir, want[i].dir);
    EXPECT_EQ(es[i].IsSpecial, want[i].special);
    EXPECT_EQ(es[i].Perm, want[i].perm);  // set-id bits never reported
  }
  EXPECT_EQ(es[2].Size, big.size());
  EXPECT_EQ(ReadAll(**r, es[2]), big);  // several pieces
  EXPECT_EQ(ReadAll(**r, es[3]), "/etc/passwd");
}

TEST(ZipReader, OpenErrors) {
  test::TempDir tmp;
  std::ofstream(tmp / "text.zip") << "this is not a zip archive at all, just some text";
  std::ofstream(tmp / "empty.zip");
  struct Case {
    std::string path, want;
  };
  std::vector<Case> cases = {
      {(tmp / "missing.zip").string(), "open " + (tmp / "missing.zip").string() + ": no such file or directory"},
      {(tmp / "text.zip").string(), "zip: not a valid zip file"},
      {(tmp / "empty.zip").string(), "zip: not a valid zip file"},
      {tmp.Path().string(), "read " + tmp.Path().string() + ": is a directory"},
  };
  for (const Case& c : cases) {
    auto r = Reader::Open(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

TEST(ZipReader, DamagedContentFailsTheRead) {
  test::TempDir tmp;
  const std::string content(1000, 'q');
  test::WriteZip(tmp / "a.zip", {ZipEntry::File("a.txt", content)});
  // Flip bytes in the middle of the compressed data (after the 30-byte
  // local header and the name).
  std::fstream f(tmp / "a.zip", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(30 + 5 + 2);
  f.write("\xff\x00\xff", 3);
  f.close();
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  std::string out;
  Error err = (*r)->Read((*r)->Entries()[0], [&](std::string_view p) {
    out.append(p);
    return Error{};
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("zip: ", 0), 0u) << err.Message();
}

TEST(ZipReader, SinkErrorEndsTheRead) {
  test::TempDir tmp;
  test::WriteZip(tmp / "a.zip", {ZipEntry::File("a.txt", std::string(200 * 1024, 'x'))});
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r);
  int calls = 0;
  Error stop = Error::New("disk full");
  Error err = (*r)->Read((*r)->Entries()[0], [&](std::string_view) {
    ++calls;
    return stop;
  });
  EXPECT_TRUE(err.SameAs(stop));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vantrel::zip
