#include "pkg/entity/column_check.h"

#include <gtest/gtest.h>

#include "pkg/entity/errors.h"
#include "platform/sql/builder.h"

namespace vantrel::entity {
namespace {

TEST(ColumnCheckTest, Texts) {
  // An empty error text marks an accepted pair. Foreign-key columns pass only for the table that
  // holds them: measurement_basetimes is valid for base_times and unknown for measurements. Names
  // match by case, so "ID" and "Chunks" are refused.
  struct Case {
    std::string table, column, error;
  } cases[] = {
      {"chunks", "id", ""},
      {"chunks", "sequence_chunks", ""},
      {"chunks", "size", "unknown column \"size\" for table \"chunks\""},
      {"base_times", "measurement_basetimes", ""},
      {"measurements", "measurement_basetimes", "unknown column \"measurement_basetimes\" for table \"measurements\""},
      {"sequences", "ID", "unknown column \"ID\" for table \"sequences\""},
      {"users", "id", "unknown table \"users\""},
      {"Chunks", "id", "unknown table \"Chunks\""},
  };
  for (const Case& c : cases) {
    Error err = checkColumn(c.table, c.column);
    EXPECT_EQ(err ? err.Message() : "", c.error) << c.table << "." << c.column;
  }
}

TEST(ColumnCheckTest, AscRecordsAValidationErrorAndStillOrders) {
  auto s = sqlrt::Select({"id"});
  s->From("chunks");
  CheckedAsc({"id", "size"})(*s);
  Error err = s->Err();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "entity: unknown column \"size\" for table \"chunks\"");
  ASSERT_NE(As<ValidationError>(err), nullptr);
  EXPECT_EQ(As<ValidationError>(err)->Name, "size");
  // A selector with a recorded error never gives its statement.
  EXPECT_FALSE(s->Query().has_value());

  auto ok = sqlrt::Select({"id"});
  ok->From("chunks");
  CheckedAsc({"id"})(*ok);
  auto q = ok->Query();
  ASSERT_TRUE(q.has_value()) << q.error().Message();
  EXPECT_NE(q->first.find("ORDER BY \"chunks\".\"id\""), std::string::npos) << q->first;
}

}  // namespace
}  // namespace vantrel::entity
