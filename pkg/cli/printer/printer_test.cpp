/*
 * Prints values through writers that live in memory and compares the exact table text and the
 * number of writes. A Fixture ties a printer to a capturing writer that the test can read after
 * each Print, while the flattening helpers are called directly and compared as values. A failing
 * writer and a death test cover the two error paths: a write failure lets Print return, a row it
 * cannot encode ends the process.
 */
#include "pkg/cli/printer/printer.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pkg/encoding/recode/sorter.h"

namespace vantrel::printer {
namespace {

using recode::Value;

class CaptureWriter final : public log::Writer {
 public:
  log::WriteResult Write(std::string_view bytes) override {
    text += bytes;
    // Counted apart from the text, because a write of zero bytes leaves the text unchanged.
    ++writes;
    return {bytes.size(), {}};
  }
  std::string text;
  int writes = 0;
};

class FailingWriter final : public log::Writer {
 public:
  log::WriteResult Write(std::string_view) override { return {0, Error::New("broken pipe")}; }
};

struct Fixture {
  std::shared_ptr<CaptureWriter> out = std::make_shared<CaptureWriter>();
  Recode printer;
  // Printer and test share ownership of the writer, so what Print wrote stays readable through
  // `out`.
  Fixture() { printer.Writer = out; }
};

TEST(RecodePrinterTest, PrintsRowsInOneWrite) {
  Fixture f;
  f.printer.Sorters = {recode::SpecificOrderSorterBuilder({"measurement_uuid", "status"})};
  f.printer.Print(Value::array({
      Value::object({{"status", "done"}, {"measurement_uuid", "6ba7b810"}}),
      Value::object({{"status", "uploading... 512 [byte]"}, {"measurement_uuid", "00c04fd4"}}),
  }));
  // Each column is padded to the next multiple of four with at least one blank: the 16-character
  // header takes 20, the 23-character status takes 24, and the rule below is 44 dashes.
  EXPECT_EQ(f.out->text,
            "MEASUREMENT_UUID    STATUS                  \n"
            "--------------------------------------------\n"
            "6ba7b810            done                    \n"
            "00c04fd4            uploading... 512 [byte] \n");
  EXPECT_EQ(f.out->writes, 1);
}

TEST(RecodePrinterTest, EmptyContainers) {
  Fixture f;
  f.printer.Print(Value::array());
  f.printer.Print(Value::object());
  EXPECT_EQ(f.out->writes, 0);
  f.printer.ShowEmptyContainer = true;
  f.printer.Print(Value::array());
  // The counter runs on from the two silent prints above, so this single write belongs to the
  // third call.
  EXPECT_EQ(f.out->writes, 1);
  EXPECT_EQ(f.out->text, "");

  EXPECT_TRUE(IsEmptyContainer(Value::array()));
  EXPECT_TRUE(IsEmptyContainer(Value::object()));
  EXPECT_FALSE(IsEmptyContainer(Value::array({1})));
  // An empty string and null are not containers, so they do not count as empty ones.
  EXPECT_FALSE(IsEmptyContainer(Value("")));
  EXPECT_FALSE(IsEmptyContainer(Value(nullptr)));
}

TEST(RecodePrinterTest, OneTableIsOneRow) {
  Fixture f;
  f.printer.Print(Value::object({{"a", "x"}}));
  EXPECT_EQ(f.out->text, "A   \n----\nx   \n");
}

TEST(RecodePrinterTest, FlattenTable) {
  const Value table = Value::object({
      {"id", "m1"},
      {"size", Value::object({{"held", 1}, {"parts", Value::array({"p", "q"})}})},
      {"seqs", Value::array({Value::object({{"n", 1}}), Value::object({{"n", 2}, {"deep", Value::object({{"k", 0}})}})})},
      {"tags", Value::array({"t1", "t2", "t3"})},
  });
  // Row i takes item i of each list, and the longest list (three tags) sets the row count. Scalars
  // such as `id` appear in the first row only. An object inside a list item, like `seqs.deep`,
  // stays nested.
  const Value expected = Value::array({
      Value::object({{"id", "m1"}, {"size.held", 1}, {"size.parts", "p"}, {"seqs.n", 1}, {"tags", "t1"}}),
      Value::object({{"size.parts", "q"}, {"seqs.n", 2}, {"seqs.deep", Value::object({{"k", 0}})}, {"tags", "t2"}}),
      Value::object({{"tags", "t3"}}),
  });
  EXPECT_EQ(FlattenTable(table), expected);
  EXPECT_EQ(FlattenListItems(Value::array({Value::object({{"a", Value::object({{"b", 1}})}}), "plain"})),
            Value::array({Value::object({{"a.b", 1}}), "plain"}));
}

TEST(RecodePrinterTest, OneLineHeaderFlattensNestedTables) {
  Fixture f;
  f.printer.OneLineHeader = true;
  f.printer.Print(Value::object({{"id", "1"}, {"size", Value::object({{"held", 10}})}}));
  EXPECT_EQ(f.out->text,
            "ID  SIZE.HELD   \n"
            "----------------\n"
            "1   10          \n");
}

TEST(RecodePrinterTest, WriteErrorsAreIgnored) {
  Recode p;
  p.Writer = std::make_shared<FailingWriter>();
  p.Print(Value::object({{"a", "x"}}));  // returns normally
}

TEST(RecodePrinterDeathTest, UnencodableValueStopsTheProcess) {
  Fixture f;
  // The statement runs in a child process whose stderr must match this regular expression, hence
  // the escaped parentheses.
  EXPECT_EXIT(f.printer.Print(Value::array({"x"})), testing::ExitedWithCode(2),
              "unexpected value for recode printer: invalid recode row: 'x\\(string\\)'");
}

}  // namespace
}  // namespace vantrel::printer
