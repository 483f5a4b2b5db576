/*
 * Checks the JSON layer from text to record and back, on real files in a temporary directory where
 * files matter. The decoding tests feed literal texts to DecodeJson and ParseJson and look at both
 * the error and the fields left behind. The writing tests go through WriteJSON and then examine
 * the target, its mode and the temporary name beside it, for successful and failing writes alike.
 */
#include "pkg/db/jsondb/json_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/db/jsondb/records.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"

namespace vantrel::jsondb {
namespace {

using testing::HasSubstr;
using test::ReadTextFile;
using test::TempDir;
using test::WriteTextFile;

// Runs one table of texts through DecodeJson. The limits are tried on both sides: 4294967295 fits
// a uint32 and 4294967296 does not, and 9223372036854775808 is one more than an int64 can hold.
TEST(JsonFileTest, ReadsRecordsUnderTheFilesRules) {
  struct Case {
    std::string text;
    // Otherwise a part of the expected message, not the whole of it.
    std::string error;  // empty: no error
    SequenceFile want;
  };
  const Case cases[] = {
      {R"({"FORMAT_VERSION":1,"Sequence_UUID":"s","total_data_points":5,"EXPECTED_final_sequence_number":4294967295})",
       "", {1, "s", 5, 4294967295u}},
      {R"({"total_data_points":null,"unknown":[1,{"x":2}],"sequence_uuid":"s"})", "", {0, "s", 0, 0}},
      {"null", "", {}},
      {R"({"total_data_points":1.5})", "uint32", {}},
      {R"({"total_data_points":-1})", "uint32", {}},
      {R"({"total_data_points":4294967296})", "uint32", {}},
      {R"({"total_data_points":"5"})", "string", {}},
      {R"({"format_version":true})", "int64", {}},
      {R"({"format_version":9223372036854775808})", "int64", {}},
      // A bad member does not stop the others from being read.
      {R"({"format_version":1.5,"sequence_uuid":"kept","total_data_points":3})", "number 1.5",
       {0, "kept", 3, 0}},
      {"[1]", "array", {}},
      {"{\"sequence_uuid\":", "json:", {}},
      {"", "json:", {}},
      {"{\"sequence_uuid\":\"\xff\"}", "json:", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SequenceFile got;
    Error err = DecodeJson(c.text, got);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      EXPECT_THAT(err.Message(), HasSubstr(c.error));
    }
    // Compared for failing texts too: a rejected member must leave its field at the default while
    // readable ones are kept.
    EXPECT_EQ(got.format_version, c.want.format_version);
    EXPECT_EQ(got.sequence_uuid, c.want.sequence_uuid);
    EXPECT_EQ(got.total_data_points, c.want.total_data_points);
    EXPECT_EQ(got.expected_final_sequence_number, c.want.expected_final_sequence_number);
  }
}

// The list is an optional vector, so null leaves it unset while [] sets it to a list without
// elements.
TEST(JsonFileTest, BaseTimeListKeepsNullApartFromEmpty) {
  MeasurementFile absent;
  ASSERT_FALSE(DecodeJson(R"({"base_times":null})", absent));
  EXPECT_FALSE(absent.base_times.has_value());

  MeasurementFile empty;
  ASSERT_FALSE(DecodeJson(R"({"base_times":[]})", empty));
  ASSERT_TRUE(empty.base_times.has_value());
  EXPECT_TRUE(empty.base_times->empty());

  MeasurementFile two;
  ASSERT_FALSE(DecodeJson(
      R"({"base_times":[{"ID":3,"time":-5,"type":"any text","uploaded":true},null]})", two));
  ASSERT_EQ(two.base_times->size(), 2u);
  EXPECT_EQ((*two.base_times)[0].id, 3);
  EXPECT_EQ((*two.base_times)[0].time, -5);
  EXPECT_EQ((*two.base_times)[0].type, "any text");
  EXPECT_TRUE((*two.base_times)[0].uploaded);
  // A null element still takes its place in the list, as a record with default values, because a
  // null reads as an object without members.
  EXPECT_EQ((*two.base_times)[1].id, 0);

  MeasurementFile wrong;
  EXPECT_THAT(DecodeJson(R"({"base_times":{"id":1}})", wrong).Message(), HasSubstr("array"));
  EXPECT_THAT(DecodeJson(R"({"base_times":[{"uploaded":1}]})", wrong).Message(), HasSubstr("bool"));
}

TEST(JsonFileTest, NestingIsBoundedAndTheDeepestAllowedValueRoundTrips) {
  // The depth scan refuses this text at the 1001st bracket, before the recursive work on a parsed
  // value could begin.
  EXPECT_THAT(ParseJson(std::string(200000, '[')).error().Message(), HasSubstr("max depth"));

  // Brackets inside strings do not count.
  std::string in_string = "[\"" + std::string(20000, '[') + "\"]";
  EXPECT_TRUE(ParseJson(in_string).has_value());

  // The object counts as one level, so 1 + 1000 arrays make 1001, one past the limit.
  EXPECT_THAT(ParseJson("{\"tag\":" + std::string(1000, '[') + std::string(1000, ']') + "}")
                  .error()
                  .Message(),
              HasSubstr("max depth"));

  const int depth = 999;  // with the object around it, the deepest accepted
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  auto value = ParseJson("{\"tag\":" + deep + "}");
  ASSERT_TRUE(value.has_value()) << value.error().Message();
  FieldReader reader(*value);
  std::optional<nlohmann::json> tag;
  // Takes a copy of the nested value. Together with WriteValue below, this exercises the recursion
  // at the greatest depth that ParseJson lets through.
  reader.Any("tag", tag);
  ASSERT_TRUE(tag.has_value());
  JsonWriter w;
  WriteValue(w, *tag);
  EXPECT_EQ(w.Text(), deep);
}

// 18446744073709551615 is the largest uint64; passed through a double it would come out as
// 18446744073709551616. The keys are given as b, a, c and must be written as a, b, c, and "<" must
// be escaped.
TEST(JsonFileTest, GenericValuesKeepIntegersExactAndSortKeys) {
  auto value = ParseJson(
      R"({"b":[1,-2,18446744073709551615,9223372036854775807,-9223372036854775808,1.5,"x<"],"a":null,"c":{"z":true,"y":{}}})");
  ASSERT_TRUE(value.has_value());
  JsonWriter w;
  WriteValue(w, *value);
  EXPECT_EQ(w.Text(),
            R"({"a":null,"b":[1,-2,18446744073709551615,9223372036854775807,-9223372036854775808,1.5,"x\u003c"],"c":{"y":{},"z":true}})");
}

TEST(JsonFileTest, WritesWholeIndentedEscapedFiles) {
  TempDir tmp;
  auto path = tmp.Path() / "sequence.json";
  // An existing target shows that the rename replaces old content and does not fail on it.
  WriteTextFile(path, "old content");
  // With the mask at 0 the file gets exactly the permission bits asked for, so 0644 can be checked
  // below. The old mask is put back before the first assertion, since a failing ASSERT returns at
  // once and would leave the whole process with mask 0.
  mode_t old_mask = ::umask(0);
  Error err = WriteJSON(path, SequenceFile{1, "<a&b>", 4294967295u, 0});
  ::umask(old_mask);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(ReadTextFile(path),
            "{\n"
            "  \"format_version\": 1,\n"
            "  \"sequence_uuid\": \"\\u003ca\\u0026b\\u003e\",\n"
            "  \"total_data_points\": 4294967295,\n"
            "  \"expected_final_sequence_number\": 0\n"
            "}");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "sequence.json.tmp"));
}

// Whatever holds the temporary name is never written through: a leftover of
// a killed run and a link (to a file outside, or to nothing) are replaced;
// anything else fails the write and stays as it was.
TEST(JsonFileTest, TheTemporaryNameIsNeverWrittenThrough) {
  TempDir tmp;
  const std::filesystem::path outside = tmp.Path() / "outside";
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path& tmp_name)> plant;
    std::string err;  // "": the write succeeds
  };
  const std::vector<Case> cases = {
      {"nothing", [](const auto&) {}, ""},
      {"a leftover file", [](const auto& t) { WriteTextFile(t, R"({"format_vers)"); }, ""},
      {"a link to a file outside", [&](const auto& t) { std::filesystem::create_symlink(outside, t); }, ""},
      {"a link to nothing", [&](const auto& t) { std::filesystem::create_symlink(tmp.Path() / "none", t); }, ""},
      {"a directory", [](const auto& t) { std::filesystem::create_directory(t); }, ": is a directory"},
      {"a pipe", [](const auto& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }, ": file exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each case, so that a change seen below comes from this case's write.
    WriteTextFile(outside, "outside");
    const std::filesystem::path path = tmp.Path() / "sequence.json";
    const std::filesystem::path tmp_name = tmp.Path() / "sequence.json.tmp";
    // Clears the result of the previous case; otherwise the check that a failed write creates no
    // target would find the old file.
    std::filesystem::remove(path);
    c.plant(tmp_name);
    // Taken without following links, to compare with what is there after a failed write.
    const auto planted = std::filesystem::symlink_status(tmp_name).type();
    Error err = WriteJSON(path, SequenceFile{1, "s", 2, 3});
    EXPECT_EQ(ReadTextFile(outside), "outside");
    // Opening the dangling link for writing would have created this file.
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "none"));
    if (c.err.empty()) {
      ASSERT_FALSE(err) << err.Message();
      // A planted link that was merely renamed would show up here as a link, which is why the type
      // is read without following it.
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::regular);
      EXPECT_THAT(ReadTextFile(path), HasSubstr(R"("sequence_uuid": "s")"));
      // exists on the plain path would also be false for a dangling link; on the symlink_status it
      // is false only when nothing holds the name.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp_name)));
      continue;
    }
    EXPECT_EQ(err.Message(), "open " + tmp_name.string() + c.err);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::symlink_status(tmp_name).type(), planted);
    // Frees the name for the next case, as the failed write left the directory or pipe in place.
    std::filesystem::remove(tmp_name);
  }
}

TEST(JsonFileTest, FailedWritesLeaveNoTemporaryFile) {
  TempDir tmp;
  // Fails when the temporary file is opened, before any rename, and must still be recognisable as
  // a missing path.
  Error missing_dir = WriteJSON(tmp.Path() / "nodir" / "x.json", SequenceFile{});
  EXPECT_TRUE(IsNotExist(missing_dir)) << missing_dir.Message();

  // A rename over a non-empty directory fails; the directory stays.
  auto target = tmp.Path() / "taken";
  WriteTextFile(target / "inside", "x");
  // Here the temporary file has been written by the time the rename fails, so this covers the
  // clean-up in WriteFileAtomic.
  Error rename_err = WriteJSON(target, SequenceFile{});
  EXPECT_THAT(rename_err.Message(), HasSubstr("rename"));
  EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "taken.tmp"));
  EXPECT_TRUE(std::filesystem::exists(target / "inside"));

  SequenceFile rec;
  Error read_err = ReadJSON(tmp.Path() / "absent.json", rec);
  EXPECT_TRUE(IsNotExist(read_err));
  // ReadJSON passes on the error of ReadFile unchanged, so the path appears once, without the "(in
  // ...)" ending that decoding errors get.
  EXPECT_EQ(read_err.Message(),
            "open " + (tmp.Path() / "absent.json").string() + ": no such file or directory");
}

}  // namespace
}  // namespace vantrel::jsondb
