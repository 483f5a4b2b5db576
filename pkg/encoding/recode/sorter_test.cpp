/*
 * Checks the sorter on real columns by comparing only the headers before and after.
 */
#include "pkg/encoding/recode/sorter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::recode {
namespace {

// Doubles as the sorter's input and as the start of the expected results.
const std::vector<std::string> kUploadOrder = {"server_host", "project_uuid", "measurement_uuid",
                                                "database_file", "base_time", "status"};

// Builds one plain column per header with an empty value, sorts them and reads the headers back,
// so a test can state orders as plain lists.
std::vector<std::string> Sorted(const std::vector<std::string>& headers, const std::vector<std::string>& names) {
  Columns cols;
  for (const auto& h : headers) cols.push_back(NewColumn(h, Value(""), 0));
  SpecificOrderSorterBuilder(names)(cols);
  std::vector<std::string> out;
  for (const auto& c : cols) out.push_back(c->GetHeader());
  return out;
}

// "extra" is not in the list and ends up last, although it came second.
TEST(RecodeSorterTest, UploadColumnOrder) {
  EXPECT_EQ(Sorted({"status", "extra", "base_time", "measurement_uuid", "server_host", "database_file",
                    "project_uuid"},
                   kUploadOrder),
            (std::vector<std::string>{"server_host", "project_uuid", "measurement_uuid", "database_file",
                                      "base_time", "status", "extra"}));
  // A missing column is simply absent.
  EXPECT_EQ(Sorted({"status", "base_time", "measurement_uuid", "project_uuid", "server_host"}, kUploadOrder),
            (std::vector<std::string>{"server_host", "project_uuid", "measurement_uuid", "base_time", "status"}));
}

TEST(RecodeSorterTest, UnlistedColumnsKeepTheirOrderAfterTheListed) {
  // Many unlisted columns among the listed ones: the order must be a strict
  // one for the sort to keep them in place.
  std::vector<std::string> headers;
  std::vector<std::string> unlisted;
  for (int i = 0; i < 40; ++i) {
    headers.push_back("u" + std::to_string(i));
    unlisted.push_back("u" + std::to_string(i));
    // Runs for i = 0, 7, 14, 21, 28 and 35 and picks names 5 down to 0. The six listed columns are
    // thus spread among the others in reverse order.
    if (i % 7 == 0) headers.push_back(kUploadOrder[static_cast<size_t>(5 - i / 7)]);
  }
  std::vector<std::string> expected = kUploadOrder;
  expected.insert(expected.end(), unlisted.begin(), unlisted.end());
  const std::vector<std::string> first = Sorted(headers, kUploadOrder);
  EXPECT_EQ(first, expected);
  // Sorting a sorted list must change nothing.
  EXPECT_EQ(Sorted(first, kUploadOrder), expected);
}

}  // namespace
}  // namespace vantrel::recode
