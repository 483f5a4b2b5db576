// A driver that passes everything on and keeps the text and arguments of
// every query run on it (not those of a transaction it began): for the tests
// and the store benchmark that need the statements a call makes.
//
//   auto recorder = std::make_shared<test::QueryRecorder>(db.Shared());
//   auto client = entity::NewClient({entity::Driver(recorder)});
//   ... client->Chunk.Query().All(ctx) ...
//   EXPECT_EQ(recorder->Take().size(), 1u);
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sql/forwarding_driver.h"

namespace vantrel::test {

struct RecordedQuery {
  std::string text;
  sqlrt::Args args;
};

class QueryRecorder final : public sqlrt::ForwardingDriver {
 public:
  using ForwardingDriver::ForwardingDriver;

  Error Query(const Context& ctx, std::string_view query, const sqlrt::Args& args,
              const sqlrt::RowFunc& on_row) override {
    queries.push_back(RecordedQuery{std::string(query), args});
    return ForwardingDriver::Query(ctx, query, args, on_row);
  }

  // The queries recorded since the last call; forgets them.
  std::vector<RecordedQuery> Take() { return std::exchange(queries, {}); }

  std::vector<RecordedQuery> queries;  // one caller at a time: no lock
};

}  // namespace vantrel::test
