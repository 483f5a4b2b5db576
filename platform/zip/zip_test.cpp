#include "platform/zip/zip.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"
#include "tests/support/zip_patch.h"

namespace vantrel::zip {
namespace {

namespace fs = std::filesystem;

using test::ZipEntry;

// A failed walk marks the test as failed but still returns the entries visited so far, so callers
// check the number before they index.
std::vector<Entry> AllEntries(Reader& r) {
  std::vector<Entry> out;
  Error err = r.ForEach([&](const Entry& e) {
    out.push_back(e);
    return Error{};
  });
  EXPECT_FALSE(err) << err.Message();
  return out;
}

// Returns the content only if the whole read succeeds; pieces collected before an error are
// dropped.
Result<std::string> ReadAll(Reader& r, const Entry& e) {
  std::string out;
  Error err = r.Read(e, [&](std::string_view piece) {
    out.append(piece);
    return Error{};
  });
  if (err) return Fail(err);
  return out;
}

// The bytes run 0, 7, 14 and so on, and repeat after 251. That period does not divide the buffer
// sizes, so a lost, doubled or swapped piece would show in a comparison.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}

TEST(ZipReader, EntriesInArchiveOrderWithKindAndPermissions) {
  test::TempDir tmp;
  // At 300 KiB this is larger than both the 64 KiB input and the 256 KiB output buffer, so it
  // cannot arrive in one piece, stored or deflated.
  const std::string big = Pattern(300 * 1024);
  test::WriteZip(tmp / "a.zip", {
                                    ZipEntry::Dir("d/"),
                                    ZipEntry::File("d/run.sh", "#!/bin/sh\n", 04755),
                                    ZipEntry::File("big.bin", big, 0600),
                                    ZipEntry::Symlink("link", "/etc/passwd"),
                                    ZipEntry::Msdos("ro.txt", "r", 0x01),
                                    ZipEntry::Msdos("w.txt", "w", 0x20),
                                    ZipEntry::Msdos("dosdir", "", 0x10),
                                    ZipEntry::Special("fifo", S_IFIFO),
                                    ZipEntry::Special("tty", S_IFCHR),
                                    ZipEntry::Special("disk", S_IFBLK),
                                    ZipEntry::Special("sock", S_IFSOCK),
                                    ZipEntry::File("empty", ""),
                                });
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  const std::vector<Entry> es = AllEntries(**r);
  struct Want {
    std::string name;
    EntryKind kind;
    uint32_t perm;
  };
  // The MS-DOS entries show the mapping: attribute 0x01 gives 0444, 0x20 has no effect, and 0x10
  // makes "dosdir" a directory although its name has no slash at the end.
  const std::vector<Want> want = {
      {"d/", EntryKind::kDirectory, 0755},     {"d/run.sh", EntryKind::kFile, 0755},  // set-id bits never reported
      {"big.bin", EntryKind::kFile, 0600},     {"link", EntryKind::kSymlink, 0777},
      {"ro.txt", EntryKind::kFile, 0444},      {"w.txt", EntryKind::kFile, 0666},
      {"dosdir", EntryKind::kDirectory, 0666}, {"fifo", EntryKind::kFifo, 0644},
      {"tty", EntryKind::kDevice, 0644},       {"disk", EntryKind::kDevice, 0644},
      {"sock", EntryKind::kSocket, 0644},      {"empty", EntryKind::kFile, 0644},
  };
  // Has to stop the test on a mismatch, since the loop and the reads below index into es.
  ASSERT_EQ(es.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(es[i].index, i);
    EXPECT_EQ(es[i].name, want[i].name);
    EXPECT_EQ(es[i].kind, want[i].kind);
    EXPECT_EQ(es[i].perm, want[i].perm);
  }
  EXPECT_EQ(es[2].size, big.size());
  EXPECT_EQ(ReadAll(**r, es[2]), big);  // several pieces
  EXPECT_EQ(ReadAll(**r, es[3]), "/etc/passwd");
  EXPECT_EQ(ReadAll(**r, es[11]), "");
  // Out of order, and from inside a walk: each read finds its entry again
  // and the walk goes on where it was.
  EXPECT_EQ(ReadAll(**r, es[1]), "#!/bin/sh\n");
  std::vector<std::string> seen;
  Error err = (*r)->ForEach([&](const Entry& e) {
    seen.push_back(e.name);
    // Reads an entry the walk has not reached yet, which uses the same directory window as the
    // walk.
    if (e.index == 1) {
      EXPECT_EQ(ReadAll(**r, es[2]), big);
    }
    if (e.index == 3) {
      EXPECT_EQ(ReadAll(**r, e), "/etc/passwd");
    }
    return Error{};
  });
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(seen.size(), want.size());
}

TEST(ZipReader, AnArchiveWithoutEntries) {
  test::TempDir tmp;
  test::WriteZip(tmp / "none.zip", {});
  auto r = Reader::Open((tmp / "none.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(AllEntries(**r).empty());
}

// An archive in the zip64 form written out by hand: every size and offset
// of the directory defers to the zip64 fields, and the end record to the
// zip64 end record. The entry's local header does not start the file.
std::string Zip64Archive(const std::string& name, const std::string& content) {
  std::string b;
  // Writes the low byte first, as zip does; u32 and u64 build on it, low half first.
  auto u16 = [&](uint64_t v) { b.push_back(static_cast<char>(v)), b.push_back(static_cast<char>(v >> 8)); };
  auto u32 = [&](uint64_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  auto u64 = [&](uint64_t v) { u32(v & 0xFFFFFFFF), u32(v >> 32); };
  const uint32_t crc = 0x3610a686;  // of "hello"
  // These 7 bytes put the local header at offset 7, so a reader that ignored the deferred offset
  // and began at 0 would fail.
  b += "padding";
  const uint64_t local_at = b.size();
  // The method is 0, stored, so the content follows as it is. Both sizes are set to the marker
  // value.
  u32(0x04034b50), u16(45), u16(0), u16(0), u16(0), u16(0), u32(crc), u32(0xFFFFFFFF), u32(0xFFFFFFFF);
  // The 20 extra bytes are a 4-byte field header and two 8-byte sizes.
  u16(name.size()), u16(20), b += name;
  u16(1), u16(16), u64(content.size()), u64(content.size());
  b += content;
  const uint64_t directory_at = b.size();
  // The upper byte 3 of "made by" says Unix, which is what makes the reader take the mode 0100640
  // from the external attributes on the next line.
  u32(0x02014b50), u16(3 << 8 | 45), u16(45), u16(0), u16(0), u16(0), u16(0), u32(crc);
  u32(0xFFFFFFFF), u32(0xFFFFFFFF), u16(name.size()), u16(28), u16(0), u16(0), u16(0), u32(0100640u << 16);
  u32(0xFFFFFFFF), b += name;
  // The directory needs 24 bytes of data here, as the offset of the local header is deferred along
  // with the two sizes. The order is uncompressed size, compressed size, offset.
  u16(1), u16(24), u64(content.size()), u64(content.size()), u64(local_at);
  const uint64_t directory_size = b.size() - directory_at;
  const uint64_t end64_at = b.size();
  // The 44 is the size of this record without its first 12 bytes, the signature and the size field
  // itself: 56 - 12.
  u32(0x06064b50), u64(44), u16(45), u16(45), u32(0), u32(0), u64(1), u64(1), u64(directory_size), u64(directory_at);
  u32(0x07064b50), u32(0), u64(end64_at), u32(1);
  // The count, size and offset here are only markers, so the test passes only if the values come
  // from the zip64 end record.
  u32(0x06054b50), u16(0), u16(0), u16(0xFFFF), u16(0xFFFF), u32(0xFFFFFFFF), u32(0xFFFFFFFF), u16(0);
  return b;
}

TEST(ZipReader, TakesTheZip64Form) {
  test::TempDir tmp;
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before Open reads it.
  std::ofstream(tmp / "64.zip", std::ios::binary) << Zip64Archive("d/big.txt", "hello");
  auto r = Reader::Open((tmp / "64.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  const std::vector<Entry> es = AllEntries(**r);
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].name, "d/big.txt");
  EXPECT_EQ(es[0].size, 5u);
  EXPECT_EQ(es[0].kind, EntryKind::kFile);
  EXPECT_EQ(es[0].perm, 0640u);
  EXPECT_EQ(ReadAll(**r, es[0]), "hello");

  // A size that needs 64 bits, as the builder writes it.
  ZipEntry big = ZipEntry::File("huge.bin", "tiny");
  // 2^50 does not fit in 32 bits, so the directory must defer it. The entry is only listed and not
  // read, because its content is 4 bytes long.
  big.declared_size = uint64_t{1} << 50;
  test::WriteZip(tmp / "huge.zip", {ZipEntry::File("a", "a"), big});
  r = Reader::Open((tmp / "huge.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(AllEntries(**r).at(1).size, uint64_t{1} << 50);
}

// More entries than a 16-bit count holds, without a zip64 end record, as
// some writers make them: the end record states `count` (0xFFFF, or the
// number cut to 16 bits). Each entry is stored and holds one byte.
std::string ManyEntriesArchive(uint32_t entries, uint16_t count) {
  std::string b;
  auto u16 = [&](uint64_t v) { b.push_back(static_cast<char>(v)), b.push_back(static_cast<char>(v >> 8)); };
  auto u32 = [&](uint64_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t crc = 0xe8b7be43;  // of "a"
  // Remembers where each local header starts, because the directory written afterwards has to
  // point back to it.
  std::vector<uint64_t> offsets;
  for (uint32_t i = 0; i < entries; ++i) {
    const std::string name = "f/" + std::to_string(i);
    offsets.push_back(b.size());
    u32(0x04034b50), u16(20), u16(0), u16(0), u16(0), u16(0), u32(crc), u32(1), u32(1), u16(name.size()), u16(0);
    b += name + "a";
  }
  const uint64_t directory_at = b.size();
  for (uint32_t i = 0; i < entries; ++i) {
    const std::string name = "f/" + std::to_string(i);
    // All sizes are real values and the extra length is 0, so nothing in these records refers to
    // zip64.
    u32(0x02014b50), u16(3 << 8 | 20), u16(20), u16(0), u16(0), u16(0), u16(0), u32(crc), u32(1), u32(1);
    u16(name.size()), u16(0), u16(0), u16(0), u16(0), u32(0100644u << 16), u32(offsets[i]);
    b += name;
  }
  const uint64_t directory_size = b.size() - directory_at;
  // The count is the caller's claim, while the directory's size and offset are true.
  u32(0x06054b50), u16(0), u16(0), u16(count), u16(count), u32(directory_size), u32(directory_at), u16(0);
  return b;
}

TEST(ZipReader, TheDirectorysSizeBoundsTheWalkNotA16BitCount) {
  test::TempDir tmp;
  // One more than 65536, so the count cut to 16 bits is 1, and the walk has to go 65536 records
  // past it.
  constexpr uint32_t kEntries = 65'537;
  for (uint16_t count : {uint16_t{0xFFFF}, uint16_t{kEntries & 0xFFFF}}) {
    SCOPED_TRACE(count);
    std::ofstream(tmp / "many.zip", std::ios::binary | std::ios::trunc) << ManyEntriesArchive(kEntries, count);
    auto r = Reader::Open((tmp / "many.zip").string());
    ASSERT_TRUE(r) << r.error().Message();
    const std::vector<Entry> es = AllEntries(**r);
    ASSERT_EQ(es.size(), kEntries);
    // Names count from 0, so the last of 65537 entries is number 65536.
    EXPECT_EQ(es.back().name, "f/65536");
    EXPECT_EQ(ReadAll(**r, es.back()), "a");
  }
  // A directory that ends before its count: damaged.
  std::string cut = ManyEntriesArchive(3, 4);
  std::ofstream(tmp / "cut.zip", std::ios::binary | std::ios::trunc) << cut;
  auto r = Reader::Open((tmp / "cut.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  Error err = (*r)->ForEach([](const Entry&) { return Error{}; });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "zip: damaged central directory");

  // The test builder closes large archives with a zip64 end record.
  {
    test::ZipWriter w(tmp / "built.zip", 1);
    for (uint32_t i = 0; i < kEntries; ++i) w.Add(ZipEntry::File("f/" + std::to_string(i), ""));
    w.Close();
  }
  r = Reader::Open((tmp / "built.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(AllEntries(**r).size(), kEntries);
}

// The systems whose archives keep a Unix mode in the external attributes
// have their links, devices and pipes known as such; for the others the
// mode bits mean nothing and the entry is a file.
TEST(ZipReader, TheModeIsReadForEveryMakerThatRecordsOne) {
  test::TempDir tmp;
  struct Case {
    uint8_t maker;
    EntryKind kind;
    uint32_t perm;
  };
  const std::vector<Case> cases = {
      {2, EntryKind::kSymlink, 0777},  // OpenVMS
      {3, EntryKind::kSymlink, 0777},  // Unix
      {5, EntryKind::kSymlink, 0777},  // Atari ST
      {16, EntryKind::kSymlink, 0777},  // BeOS
      {19, EntryKind::kSymlink, 0777},  // OS X
      {1, EntryKind::kFile, 0},  // Amiga
      {18, EntryKind::kFile, 0},  // OS/400
  };
  std::vector<ZipEntry> entries;
  for (const Case& c : cases) {
    ZipEntry link = ZipEntry::Symlink("link-" + std::to_string(c.maker), "/etc/passwd");
    link.unix_maker = c.maker;
    entries.push_back(link);
  }
  test::WriteZip(tmp / "a.zip", entries);
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  const std::vector<Entry> es = AllEntries(**r);
  ASSERT_EQ(es.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(es[i].name);
    EXPECT_EQ(es[i].kind, cases[i].kind);
    EXPECT_EQ(es[i].perm, cases[i].perm);
  }
}

// Damaged entries end the walk before they are visited: a local header that
// names the entry otherwise, and data that belongs to more than one entry
// (as in an archive of a few kilobytes that unpacks to gigabytes). A
// directory out of file order is no damage in itself.
TEST(ZipReader, DamagedEntriesEndTheWalkBeforeTheyAreVisited) {
  test::TempDir tmp;
  const std::string data = Pattern(100'000);
  struct Case {
    std::string name;
    std::function<void(test::ZipPatch&)> patch;
    std::string err;  // "": the walk succeeds and every entry reads back
    size_t visited;   // entries visited before the error
  };
  const std::vector<Case> cases = {
      {"names differ", [](test::ZipPatch& z) { z.RenameInDirectory("b.bin", "B.bin"); },
       "zip: entry \"B.bin\": damaged local header (it names \"b.bin\")", 1},
      {"many records share one entry",
       [](test::ZipPatch& z) { z.AddDirectoryCopies("b.bin", 2000, [](size_t) { return "b.bin"; }); },
       "zip: entry \"b.bin\": its data overlaps that of entry \"b.bin\"", 3},
      {"a record shares the data of an earlier one",
       [](test::ZipPatch& z) { z.AddDirectoryCopies("a.bin", 1, [](size_t) { return "a.bin"; }); },
       "zip: entry \"a.bin\": its data overlaps that of entry \"a.bin\"", 3},
      {"directory in reverse order", [](test::ZipPatch& z) { z.ReverseDirectory(); }, "", 3},
      {"directory in reverse order, one entry twice",
       [](test::ZipPatch& z) {
         z.AddDirectoryCopies("c.bin", 1, [](size_t) { return "c.bin"; });
         z.ReverseDirectory();
       },
       "zip: entry \"c.bin\": its data overlaps that of entry \"c.bin\"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path zip = tmp / "a.zip";
    test::WriteZip(zip, {ZipEntry::File("a.bin", data), ZipEntry::File("b.bin", data), ZipEntry::File("c.bin", data)});
    test::ZipPatch z(zip);
    c.patch(z);
    z.Save();
    auto r = Reader::Open(zip.string());
    ASSERT_TRUE(r) << r.error().Message();
    for (int walk = 0; walk < 2; ++walk) {  // a second walk finds the same
      std::vector<Entry> visited;
      Error err = (*r)->ForEach([&](const Entry& e) {
        visited.push_back(e);
        return Error{};
      });
      EXPECT_EQ(visited.size(), c.visited);
      if (!c.err.empty()) {
        ASSERT_TRUE(err);
        EXPECT_EQ(err.Message(), c.err);
        continue;
      }
      ASSERT_FALSE(err) << err.Message();
      for (const Entry& e : visited) EXPECT_EQ(ReadAll(**r, e), data) << e.name;
    }
  }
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
      {(tmp / "fifo").string(), "open " + (tmp / "fifo").string() + ": not a regular file"},
      {"/dev/null", "open /dev/null: not a regular file"},
  };
  // Opening a pipe would wait for a writer: this test would hang.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    auto r = Reader::Open(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

// Archives whose entries lie about their content, or whose content is
// damaged: the read fails, and never hands out more than was declared.
TEST(ZipReader, ContentThatDoesNotMatchItsDeclarationFails) {
  test::TempDir tmp;
  const std::string content = Pattern(100'000);
  ZipEntry grows = ZipEntry::File("grows.bin", content);
  grows.declared_size = 1000;
  ZipEntry shrinks = ZipEntry::File("shrinks.bin", content);
  shrinks.declared_size = 200'000;
  test::WriteZip(tmp / "a.zip", {grows, shrinks});
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  const std::vector<Entry> es = AllEntries(**r);
  ASSERT_EQ(es.size(), 2u);
  EXPECT_EQ(es[0].size, 1000u);

  size_t handed_out = 0;
  Error err = (*r)->Read(es[0], [&](std::string_view piece) {
    handed_out += piece.size();
    return Error{};
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "zip: entry \"grows.bin\" holds more than the 1000 bytes it declares");
  EXPECT_LE(handed_out, 1000u);

  auto short_read = ReadAll(**r, es[1]);
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.error().Message(), "zip: entry \"shrinks.bin\": unexpected end of data");
}

TEST(ZipReader, DamagedContentFailsTheRead) {
  test::TempDir tmp;
  const std::string content(1000, 'q');
  test::WriteZip(tmp / "a.zip", {ZipEntry::File("a.txt", content)});
  // Flip bytes in the middle of the compressed data (after the 30-byte
  // local header and the name).
  std::fstream f(tmp / "a.zip", std::ios::in | std::ios::out | std::ios::binary);
  // 30 bytes of header, 5 of the name "a.txt" and 2 of data: the write starts at offset 37.
  f.seekp(30 + 5 + 2);
  // The length is given because the bytes include a NUL.
  f.write("\xff\x00\xff", 3);
  // Closing flushes the change to disk; without it Open could still read the undamaged file.
  f.close();
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  auto got = ReadAll(**r, AllEntries(**r).at(0));
  ASSERT_FALSE(got);
  // Which check notices the damage depends on how the bytes decode, so only the prefix of the
  // message is tested.
  EXPECT_EQ(got.error().Message().rfind("zip: ", 0), 0u) << got.error().Message();
}

TEST(ZipReader, ChecksumMismatchFailsAfterTheLastPiece) {
  test::TempDir tmp;
  test::WriteZip(tmp / "a.zip", {ZipEntry::File("a.txt", "hello hello hello")});
  // The checksum sits at offset 14 of the local header and 16 of the
  // directory record; change it in the directory, which the reader trusts.
  std::string bytes;
  {
    std::ifstream in(tmp / "a.zip", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x5a);
  bytes[14] = bytes[central + 16];  // the local header agrees, so only the content check finds it
  std::ofstream(tmp / "a.zip", std::ios::binary | std::ios::trunc) << bytes;
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r) << r.error().Message();
  auto got = ReadAll(**r, AllEntries(**r).at(0));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "zip: entry \"a.txt\": checksum error");
}

TEST(ZipReader, SinkErrorEndsTheRead) {
  test::TempDir tmp;
  // 600 KiB needs at least three pieces even at the largest size of 256 KiB, so a reader that went
  // on after the error would call the sink again.
  test::WriteZip(tmp / "a.zip", {ZipEntry::File("a.txt", std::string(600 * 1024, 'x'))});
  auto r = Reader::Open((tmp / "a.zip").string());
  ASSERT_TRUE(r);
  int calls = 0;
  Error stop = Error::New("disk full");
  Error err = (*r)->Read(AllEntries(**r).at(0), [&](std::string_view) {
    ++calls;
    return stop;
  });
  // The sink's own error must come back, so that callers can tell it from a fault in the archive.
  EXPECT_TRUE(err.SameAs(stop));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vantrel::zip
