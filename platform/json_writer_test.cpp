/*
 * Checks the writer's exact output text, for escaping, number forms, layout and embedded raw JSON.
 * Most tests run a table of inputs through a fresh writer per case, since text and error build up
 * inside a writer. Invalid values are checked twice over: by the null in the text and by the
 * recorded error.
 */
#include "platform/json_writer.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(JsonWriterTest, StringEscaping) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The case with control characters passes its length of 5, because the text starts with a zero
  // byte that would otherwise end it. Characters such as 0x7f and the no-break space must come out
  // unescaped.
  const Case cases[] = {
      {"plain / text", R"("plain / text")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {R"(back\slash)", R"("back\\slash")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x01\b\f\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"é日本\U0001F600\u00a0", "\"é日本\U0001F600\u00a0\""},
      // Every invalid byte becomes one replacement character.
      {"\xff", R"("\ufffd")"},
      {"a\xe2\x82", R"("a\ufffd\ufffd")"},
      {"\xed\xa0\x80!", R"("\ufffd\ufffd\ufffd!")"},
  };
  // Quote and String share their escaping but reach it by different paths, so both are held to the
  // same result.
  for (const Case& c : cases) {
    EXPECT_EQ(JsonWriter::Quote(c.in), c.out);
    JsonWriter w;
    w.String(c.in);
    EXPECT_EQ(w.Text(), c.out);
  }
}

TEST(JsonWriterTest, Numbers) {
  struct Case {
    double v;
    std::string text;
  };
  // The values sit on both sides of the limits: 1e-6 and 1e20 stay in plain form, 1e-7 and 1e21
  // switch to an exponent. Negative zero keeps its sign.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {2500000, "2500000"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e-10, "1e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {123456789012345678.0, "123456789012345680"},
      {1e21, "1e+21"},
      {1.2345e25, "1.2345e+25"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    JsonWriter w;
    w.Double(c.v);
    EXPECT_EQ(w.Text(), c.text);
    EXPECT_FALSE(w.Err());
  }
  // The integer extremes must not lose digits by passing through a double. Two unsupported values
  // follow each other, and the error must still name the first, NaN.
  JsonWriter w;
  w.BeginArray();
  w.Int(std::numeric_limits<int64_t>::min());
  w.Uint(std::numeric_limits<uint64_t>::max());
  w.Double(std::nan(""));
  w.Double(std::numeric_limits<double>::infinity());
  w.EndArray();
  EXPECT_EQ(w.Text(), "[-9223372036854775808,18446744073709551615,null,null]");
  ASSERT_TRUE(w.Err());
  EXPECT_EQ(w.Err().Message(), "json: unsupported value: NaN");
}

// One document with every kind of value, nested and empty containers.
void WriteSample(JsonWriter& w) {
  w.BeginObject();
  w.Key("uuid");
  w.String("a<b");
  w.Key("n");
  w.Int(7);
  w.Key("list");
  w.BeginArray();
  w.Bool(true);
  w.Null();
  w.BeginObject();
  w.Key("x");
  w.Double(1.5);
  w.EndObject();
  w.EndArray();
  w.Key("empty_object");
  w.BeginObject();
  w.EndObject();
  w.Key("empty_list");
  w.BeginArray();
  w.EndArray();
  w.EndObject();
}

TEST(JsonWriterTest, CompactAndIndentedLayout) {
  JsonWriter compact;
  // The same calls feed both writers, so only the indent can account for a difference in the text.
  WriteSample(compact);
  EXPECT_EQ(compact.Text(),
            R"({"uuid":"a\u003cb","n":7,"list":[true,null,{"x":1.5}],"empty_object":{},"empty_list":[]})");

  JsonWriter indented(2);
  WriteSample(indented);
  EXPECT_EQ(indented.Take(), R"({
  "uuid": "a\u003cb",
  "n": 7,
  "list": [
    true,
    null,
    {
      "x": 1.5
    }
  ],
  "empty_object": {},
  "empty_list": []
})");

  // An empty container at the top level gets no line break even with an indent.
  JsonWriter top(2);
  top.BeginArray();
  top.EndArray();
  EXPECT_EQ(top.Text(), "[]");
}

TEST(JsonWriterTest, RawIsReindented) {
  // The input mixes spaces and a line break between tokens with an escaped \n inside a string;
  // only the whitespace between tokens may vanish.
  const std::string raw = " {\"b\" : [ 1.50, -2E3, true, null, \"\\u00e9\\n<\u2028\" ], \"e\":{ }, \"f\":[\n] } ";
  JsonWriter compact;
  compact.BeginObject();
  compact.Key("raw");
  compact.Raw(raw);
  compact.EndObject();
  // Numbers and escapes as written; <, U+2028 escaped; whitespace gone.
  EXPECT_EQ(compact.Text(), R"({"raw":{"b":[1.50,-2E3,true,null,"\u00e9\n\u003c\u2028"],"e":{},"f":[]}})");
  EXPECT_FALSE(compact.Err());

  // The raw object is an array element here, so its members must start at four spaces, counting
  // the depth of the writer around it. The second raw value checks that the comma comes from the
  // writer.
  JsonWriter indented(2);
  indented.BeginArray();
  indented.Raw(raw);
  indented.Raw("\"s\"");
  indented.EndArray();
  EXPECT_EQ(indented.Text(), R"([
  {
    "b": [
      1.50,
      -2E3,
      true,
      null,
      "\u00e9\n\u003c\u2028"
    ],
    "e": {},
    "f": []
  },
  "s"
])");
}

TEST(JsonWriterTest, InvalidRawBecomesNull) {
  // Covers blank and cut-off texts, misplaced commas and keys, trailing tokens, bad numbers, words
  // and strings. The last case opens 20000 arrays, beyond the reader's limit of 10000.
  const std::string cases[] = {
      "",
      "   ",
      "{",
      "[1,]",
      "{\"a\"}",
      "{\"a\":1,}",
      "{1:2}",
      "[1]]",
      "1 2",
      "01",
      "-",
      "1.",
      "1e",
      "tru",
      "nul",
      "\"abc",
      "\"a\x01\"",
      "\"\\x\"",
      "\"\\u12g4\"",
      "'a'",
      std::string(20000, '['),
  };
  // Each bad text stands as a member value, so the result also shows that the object around it can
  // still be closed properly.
  for (const std::string& raw : cases) {
    JsonWriter w;
    w.BeginObject();
    w.Key("v");
    w.Raw(raw);
    w.EndObject();
    EXPECT_EQ(w.Text(), R"({"v":null})") << raw.substr(0, 20);
    EXPECT_TRUE(w.Err()) << raw.substr(0, 20);
  }
  // Moderate nesting passes: 100 opening and 100 closing brackets come back as 200 characters,
  // with no whitespace added.
  JsonWriter deep;
  deep.Raw(std::string(100, '[') + std::string(100, ']'));
  EXPECT_FALSE(deep.Err());
  EXPECT_EQ(deep.Text().size(), 200u);
}

TEST(JsonWriterTest, RawReplacesInvalidUtf8) {
  JsonWriter w;
  // A bad byte inside a raw string is replaced on output and does not turn the whole value into
  // null.
  w.Raw("\"a\xff\"");
  EXPECT_EQ(w.Text(), R"("a\ufffd")");
}

}  // namespace
}  // namespace vantrel
