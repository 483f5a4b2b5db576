// For the write path's tests: a migrated SQLite file with an entity client
// over a driver that records every statement, one measurement and one
// sequence to hang rows on, and per entity a sample row (Sample<Traits>) so
// that one test can run over all four entities.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pkg/entity/client.h"
#include "pkg/entity/schema/enums.h"
#include "platform/context.h"
#include "platform/sql/logging_driver.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::entity::testing {

inline const Context kCtx = Context::Background();
using Texts = std::vector<std::string>;

class WriteStore {
 public:
  WriteStore()
      : client(NewClient(
            {Driver(sqlrt::NewLoggingDriver(db.Shared(), [this](std::string_view line) { log.emplace_back(line); }))})),
        measurement(Uuid::New()),
        sequence(Uuid::New()) {
    if (Error err = client->Schema->Create(kCtx)) ADD_FAILURE() << err.Message();
    AddMeasurement(measurement);
    db.Exec(
        "INSERT INTO sequences (id, total_data_points, expected_final_sequence_number, upload_method, "
        "measurement_sequences) VALUES (?, 0, 0, 'Auto', ?)",
        {sequence, measurement});
    log.clear();
  }

  void AddMeasurement(const Uuid& id) const {
    db.Exec("INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) VALUES (?, ?, 'GPS', 0)",
            {id, id});
  }
  Texts Rows(std::string_view sql, const sqlrt::Args& args = {}) const { return db.Rows(sql, args); }
  std::string Count(std::string_view table) const {
    return db.Rows(fmt::format("SELECT count(*) FROM \"{}\"", table)).at(0);
  }
  // The recorded statements (Exec and Query lines, also inside a
  // transaction), without the transaction lines.
  Texts Statements() const {
    Texts out;
    for (const std::string& l : log) {
      if (l.find("Exec: ") != std::string::npos || l.find("Query: ") != std::string::npos) out.push_back(l);
    }
    return out;
  }

  test::SqliteTestDb db;
  Texts log;
  std::shared_ptr<Client> client;
  Uuid measurement;
  Uuid sequence;
};

template <class Traits>
struct Sample;

// A base time of the n-th type (a measurement holds one per type).
template <>
struct Sample<BaseTimeTraits> {
  static void Fill(BaseTimeCreate& c, const WriteStore& s, size_t n = 0) {
    c.SetTime(42).SetType(basetime::Type{std::string(schema::kBaseTimeTypes[n % 5])}).SetMeasurementID(s.measurement);
  }
  static void Change(BaseTimeUpdateOne& u) { u.SetUploaded(true); }
  static constexpr std::string_view kChangedColumn = "uploaded";
  static constexpr std::string_view kChangedValue = "1";
};

template <>
struct Sample<ChunkTraits> {
  static void Fill(ChunkCreate& c, const WriteStore& s, size_t = 0) {
    c.SetChunk(sqlrt::Bytes("\x08\x01", 2)).SetSequenceID(s.sequence);
  }
  // A chunk's bytes cannot change: it moves to another sequence instead,
  // which the test adds.
  static void Change(ChunkUpdateOne& u) { u.SetSequenceID(*Uuid::Parse("00000000-0000-4000-8000-00000000000c")); }
  static constexpr std::string_view kChangedColumn = "sequence_chunks";
  static constexpr std::string_view kChangedValue = "00000000-0000-4000-8000-00000000000c";
};

template <>
struct Sample<MeasurementTraits> {
  static void Fill(MeasurementCreate& c, const WriteStore&, size_t = 0) {
    c.SetID(Uuid::New())
        .SetEdgeUUID(Uuid::New())
        .SetBaseTimeType(measurement::BaseTimeType{"NTP"})
        .SetNameAndDescriptionUploaded(false);
  }
  static void Change(MeasurementUpdateOne& u) { u.SetEnded(true); }
  static constexpr std::string_view kChangedColumn = "ended";
  static constexpr std::string_view kChangedValue = "1";
};

template <>
struct Sample<SequenceTraits> {
  static void Fill(SequenceCreate& c, const WriteStore& s, size_t = 0) {
    c.SetID(Uuid::New()).SetMeasurementID(s.measurement);
  }
  static void Change(SequenceUpdateOne& u) { u.SetTotalDataPoints(9); }
  static constexpr std::string_view kChangedColumn = "total_data_points";
  static constexpr std::string_view kChangedValue = "9";
};

// The per-entity client of Traits on a client.
template <class Traits>
auto& ClientOf(Client& c) {
  return EntityClientOf<Traits>(c);
}

using AllEntities = ::testing::Types<BaseTimeTraits, ChunkTraits, MeasurementTraits, SequenceTraits>;

}  // namespace vantrel::entity::testing
