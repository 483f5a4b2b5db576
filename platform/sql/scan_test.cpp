/*
 * Checks the scanning code against a real SQLite database, so values arrive with the storage
 * classes SQLite gives them. One test selects SQL literals into holders and compares the outcome
 * as text, through ScanOne and Show. Another pins the type names, and the last runs ScanSlice on
 * records and plain lists. Error messages are compared word for word, so a change of wording in
 * scan.cpp has to be made here too.
 */
#include "platform/sql/scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "platform/go_text.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::sqlrt {

namespace {
// The fields cover three different paths: an unsigned id, a signed number and a column that may be
// NULL.
struct Listing {
  uint64_t id = 0;
  int64_t size = 0;
  std::optional<std::string> note;
};
}  // namespace

// A specialisation has to stand in a namespace that encloses the template, so the unnamed
// namespace is closed before it and opened again after. It must also come before the first
// ScanSlice on Listing, which takes the record path only if it finds kFields.
template <>
struct ScanFields<Listing> {
  // The names are matched with the result's column names, which is why the query below says "AS
  // size".
  static constexpr auto kFields =
      std::make_tuple(Field("id", &Listing::id), Field("size", &Listing::size), Field("note", &Listing::note));
};

namespace {

using ::testing::ElementsAre;

const Context kBg = Context::Background();
constexpr std::string_view kUuidText = "3f1c9a7e-2b4d-4e6f-8a0b-1c2d3e4f5a6b";
// The same 16 bytes as kUuidText, written as a blob literal, so both spellings must scan to one
// UUID.
constexpr std::string_view kUuidBlob = "x'3f1c9a7e2b4d4e6f8a0b1c2d3e4f5a6b'";

// The holder's content as text: "-" for NULL / not valid.
std::string Show(const ScanHolder& h) {
  struct V {
    std::string operator()(const NullInt64& x) const { return x.valid ? fmt::format("{}", x.value) : "-"; }
    std::string operator()(const NullString& x) const { return x.valid ? x.value : "-"; }
    std::string operator()(const NullBool& x) const { return x.valid ? (x.value ? "true" : "false") : "-"; }
    std::string operator()(const NullFloat64& x) const { return x.valid ? go_text::FormatFloat(x.value) : "-"; }
    // This holder and BytesHolder have no NULL state, so neither has a "-" form.
    std::string operator()(const UuidHolder& x) const { return x.value.String(); }
    std::string operator()(const NullUuid& x) const { return x.value ? x.value->String() : "-"; }
    std::string operator()(const BytesHolder& x) const { return FormatArg(x.value); }
    std::string operator()(const AnyHolder& x) const {
      // The type goes in front of the value, so that an integer 5 and a text "5" give different
      // results.
      return std::visit([](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return "nil";
        else if constexpr (std::is_same_v<T, int64_t>) return fmt::format("int {}", v);
        else if constexpr (std::is_same_v<T, double>) return "float " + go_text::FormatFloat(v);
        else if constexpr (std::is_same_v<T, Bytes>) return "bytes " + FormatArg(v);
        else return "text " + v;
      }, x.value);
    }
  };
  return std::visit(V{}, h);
}

// Scans `literal` (a SQL expression) into `holder`; the holder's text or
// "error: ..." (the part after the column prefix).
std::string ScanOne(const test::SqliteTestDb& db, const std::string& literal, ScanHolder holder) {
  // The holder is a copy, so a scan does not alter the table entry it came from.
  std::string out;
  // The fixed alias x makes the error prefix predictable. An error returned by the row function
  // ends the query and comes back as the query's own error.
  Error err = db.Driver().Query(kBg, "SELECT " + literal + " AS x", {}, [&](const Row& r) -> Error {
    if (Error e = ScanColumn(r, 0, holder)) return e;
    out = Show(holder);
    return {};
  });
  if (!err) return out;
  const std::string prefix = "sql: Scan error on column index 0, name \"x\": ";
  const std::string& m = err.Message();
  // A message without the expected prefix is marked and kept whole, so the comparison fails and
  // shows it.
  return "error: " + (m.starts_with(prefix) ? m.substr(prefix.size()) : "unexpected form: " + m);
}

TEST(ScanTest, HoldersConvertWhatFitsAndRefuseTheRest) {
  test::SqliteTestDb db;
  struct Case {
    std::string literal;
    ScanHolder holder;
    std::string want;
  };
  const std::string uuid_text = "'" + std::string(kUuidText) + "'";
  // Some NULL cases start from a filled holder, such as NullInt64{42, true}, to prove that the old
  // content is dropped. The blob literals are hex: x'3132' holds the characters "12" and x'6869'
  // holds "hi".
  const std::vector<Case> cases = {
      {"5", NullInt64{}, "5"},
      {"NULL", NullInt64{42, true}, "-"},
      {"2.0", NullInt64{}, "2"},
      {"2.5", NullInt64{}, "error: cannot read the float 2.5 as an integer"},
      {"'-12'", NullInt64{}, "-12"},
      {"'12abc'", NullInt64{}, "error: cannot read the text \"12abc\" as an integer"},
      {"x'3132'", NullInt64{}, "12"},
      {"'a'", NullString{}, "a"},
      {"x'6869'", NullString{}, "hi"},
      {"5", NullString{}, "5"},
      {"1.5", NullString{}, "1.5"},
      {"NULL", NullString{"stale", true}, "-"},
      {"1", NullBool{}, "true"},
      {"0", NullBool{}, "false"},
      {"2", NullBool{}, "error: cannot read the integer 2 as a bool"},
      {"'true'", NullBool{}, "true"},
      {"'yes'", NullBool{}, "error: cannot read the text \"yes\" as a bool"},
      {"1.0", NullBool{}, "error: cannot read a float as a bool"},
      {"3", NullFloat64{}, "3"},
      {"'2.5'", NullFloat64{}, "2.5"},
      {"x'00'", NullFloat64{}, "error: cannot read the text \"\\x00\" as a float"},
      {uuid_text, UuidHolder{}, std::string(kUuidText)},
      {std::string(kUuidBlob), UuidHolder{}, std::string(kUuidText)},
      {"'abcde'", UuidHolder{}, "error: invalid UUID length: 5"},
      {"NULL", UuidHolder{}, "error: cannot read NULL as a UUID"},
      {"7", UuidHolder{}, "error: cannot read an integer as a UUID"},
      {"NULL", NullUuid{Uuid::New()}, "-"},
      {std::string(kUuidBlob), NullUuid{}, std::string(kUuidText)},
      {"x'0102'", BytesHolder{}, "[1 2]"},
      {"'ab'", BytesHolder{}, "[97 98]"},
      {"NULL", BytesHolder{Bytes("stale")}, "[]"},
      {"5", BytesHolder{}, "error: cannot read an integer as bytes"},
      {"NULL", AnyHolder{}, "nil"},
      {"5", AnyHolder{}, "int 5"},
      {"0.5", AnyHolder{}, "float 0.5"},
      {"'t'", AnyHolder{}, "text t"},
      {"x'ff'", AnyHolder{}, "bytes [255]"},
  };
  // The trailing text names the literal and the holder type, since every case fails at this same
  // line.
  for (const Case& c : cases) EXPECT_EQ(ScanOne(db, c.literal, c.holder), c.want) << c.literal << " into " << TypeName(c.holder);
}

TEST(ScanTest, TypeNames) {
  // One holder per alternative, in the order of ScanHolder, so a name out of place in TypeName's
  // table shows up here.
  const std::vector<ScanHolder> holders = {NullInt64{}, NullString{}, NullBool{}, NullFloat64{}, UuidHolder{}, NullUuid{}, BytesHolder{}, AnyHolder{}};
  std::vector<std::string_view> names;
  for (const ScanHolder& h : holders) names.push_back(TypeName(h));
  EXPECT_THAT(names, ElementsAre("*sqlrt.NullInt64", "*sqlrt.NullString", "*sqlrt.NullBool", "*sqlrt.NullFloat64", "*uuid.UUID",
                                 "*sqlrt.NullScanner", "*[]uint8", "*sqlrt.Any"));
}

TEST(ScanTest, ScanSliceFillsRecordsAndPlainLists) {
  test::SqliteTestDb db;
  db.Exec("CREATE TABLE c (id integer PRIMARY KEY, b blob, note text)");
  // The id -1 has all 64 bits set, so it doubles as the largest unsigned id. The blobs have
  // lengths 2, 0 and 1.
  db.Exec("INSERT INTO c VALUES (1, x'0102', NULL), (2, x'', 'n'), (-1, x'00', NULL)");

  std::vector<Listing> list;
  // SQLite sorts the ids as signed numbers, so the rows come as -1, 1, 2 and the unsigned maximum
  // is first in the list.
  ASSERT_FALSE(ScanSlice(kBg, db.Driver(), "SELECT id, LENGTH(b) AS size, note FROM c ORDER BY id", {}, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, std::numeric_limits<uint64_t>::max());  // the 64 bits of an unsigned id
  EXPECT_EQ(list[1].id, 1u);
  EXPECT_EQ(list[1].size, 2);
  EXPECT_FALSE(list[1].note);
  EXPECT_EQ(list[2].size, 0);
  EXPECT_EQ(list[2].note, "n");

  std::vector<Listing> partial;
  // The id column has a field but blob has none. The mapping fails on the first row, before a
  // record is appended.
  EXPECT_EQ(ScanSlice(kBg, db.Driver(), "SELECT id, b AS blob FROM c", {}, partial).Message(),
            "sqlrt: no field of the record takes the result column \"blob\"");
  std::vector<Listing> bad;
  EXPECT_EQ(ScanSlice(kBg, db.Driver(), "SELECT 'x' AS size", {}, bad).Message(),
            "sql: Scan error on column index 0, name \"size\": cannot read the text \"x\" as an integer");

  std::vector<int64_t> ids;
  // The same column as above, now read as signed, keeps -1.
  ASSERT_FALSE(ScanSlice(kBg, db.Driver(), "SELECT id FROM c ORDER BY id", {}, ids));
  EXPECT_THAT(ids, ElementsAre(-1, 1, 2));
  std::vector<std::string> two;
  // The column count is checked in the row function, so the table must have rows for this error to
  // appear.
  EXPECT_EQ(ScanSlice(kBg, db.Driver(), "SELECT id, note FROM c", {}, two).Message(),
            "sqlrt: a list of plain values takes one result column, the result has 2");
  std::vector<std::optional<std::string>> notes;
  ASSERT_FALSE(ScanSlice(kBg, db.Driver(), "SELECT note FROM c ORDER BY id", {}, notes));
  EXPECT_THAT(notes, ElementsAre(std::nullopt, std::nullopt, "n"));
  std::vector<std::string> strict;
  // The first row's note is NULL, which the optional list above takes and a plain string does not.
  EXPECT_EQ(ScanSlice(kBg, db.Driver(), "SELECT note FROM c ORDER BY id", {}, strict).Message(),
            "sql: Scan error on column index 0, name \"note\": cannot read NULL as a text");
  std::vector<bool> flags;
  // A comparison in SQLite yields the integer 0 or 1, the two that a bool accepts.
  ASSERT_FALSE(ScanSlice(kBg, db.Driver(), "SELECT id = 1 FROM c ORDER BY id", {}, flags));
  EXPECT_THAT(flags, ElementsAre(false, true, false));
  std::vector<double> sizes;
  // Dividing by 2.0 makes the results floats: the lengths 1, 2 and 0 give 0.5, 1 and 0.
  ASSERT_FALSE(ScanSlice(kBg, db.Driver(), "SELECT LENGTH(b) / 2.0 FROM c ORDER BY id", {}, sizes));
  EXPECT_THAT(sizes, ElementsAre(0.5, 1, 0));
  std::vector<Uuid> uuids;
  // The driver binds a UUID as its 36-character text, so this is a round trip through ReadUuid's
  // text branch.
  ASSERT_FALSE(ScanSlice(kBg, db.Driver(), "SELECT ?", {Uuid::Parse(kUuidText).value()}, uuids));
  EXPECT_EQ(uuids.at(0).String(), kUuidText);
  std::vector<uint32_t> narrow;
  // The value is 2^32, one more than uint32_t can hold. The column has no alias, so the message
  // shows the expression's own text as its name.
  EXPECT_EQ(ScanSlice(kBg, db.Driver(), "SELECT 4294967296", {}, narrow).Message(),
            "sql: Scan error on column index 0, name \"4294967296\": the integer 4294967296 is out of range");
}

}  // namespace
}  // namespace vantrel::sqlrt
