// For the query path's tests: a migrated SQLite file whose rows the tests add
// with raw SQL, reached through a driver that records every query it runs
// (test::QueryRecorder), and an entity client over that driver.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pkg/entity/client.h"
#include "pkg/entity/migrate/schema.h"
#include "platform/context.h"
#include "platform/sql/driver.h"
#include "tests/support/query_recorder.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::entity::testing {

using Statement = test::RecordedQuery;

class QueryStore {
 public:
  QueryStore() : counting(std::make_shared<test::QueryRecorder>(store.Shared())), client(NewClient({Driver(counting)})) {
    if (Error err = migrate::Schema(store.Shared()).Create(Context::Background())) ADD_FAILURE() << err.Message();
  }

  // The n-th test UUID: ids sort in the order they were made.
  static Uuid TestUuid(int n) { return *Uuid::Parse(fmt::format("00000000-0000-4000-8000-{:012}", n)); }

  Uuid AddMeasurement(std::string_view name = "") {
    Uuid id = TestUuid(++made_);
    store.Exec("INSERT INTO measurements (id, edge_uuid, name, base_time_type, base_time_type_uploaded) "
               "VALUES (?, ?, ?, 'GPS', 0)",
               {id, id, name.empty() ? sqlrt::Arg() : sqlrt::Arg(std::string(name))});
    return id;
  }
  // A measurement holds one base time of each type: the types are taken in
  // turn, so at most five per measurement.
  int64_t AddBaseTime(const Uuid& m, int64_t time) {
    static constexpr std::string_view kTypes[] = {"GPS", "NTP", "MANUAL", "EDGE_RTC", "PERIPHERAL_RTC"};
    const int n = base_times_of_[m]++;
    return Insert("INSERT INTO base_times (time, type, measurement_basetimes) VALUES (?, ?, ?)",
                  {time, std::string(kTypes[n % 5]), m});
  }
  Uuid AddSequence(const Uuid& m) {
    Uuid id = TestUuid(++made_);
    store.Exec("INSERT INTO sequences (id, upload_method, measurement_sequences) VALUES (?, 'Auto', ?)", {id, m});
    return id;
  }
  uint64_t AddChunk(const Uuid& s, std::string_view blob) {
    return static_cast<uint64_t>(
        Insert("INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?)", {sqlrt::Bytes(std::string(blob)), s}));
  }

  // The queries run since the last call, then forgets them.
  std::vector<Statement> TakeQueries() { return counting->Take(); }

  test::SqliteTestDb store;
  std::shared_ptr<test::QueryRecorder> counting;
  std::shared_ptr<Client> client;

 private:
  int64_t Insert(std::string_view sql, const sqlrt::Args& args) {
    auto r = store.Driver().Exec(Context::Background(), sql, args);
    if (!r) {
      ADD_FAILURE() << sql << ": " << r.error().Message();
      return 0;
    }
    return r->last_insert_id;
  }

  int made_ = 0;
  std::map<Uuid, int> base_times_of_;
};

}  // namespace vantrel::entity::testing
