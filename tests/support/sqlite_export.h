// Builders of SQLite export files for tests, the demo and the benchmark:
// written with raw SQL through the sqlite3 C API as the edge daemon writes
// them (its own table and trigger text, the WAL journal, incremental
// auto-vacuum), independently of the store under test. Older layouts of the
// daemon are available too: no triggers, NULL totals, or no total columns.
// Failures throw std::runtime_error.
//
//   test::SqliteStore s;
//   s.measurements.push_back(test::SqliteFromJson(test::SampleStore({})));
//   test::WriteSqliteStore(dir / "edge.db", s);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uuid.h"
#include "tests/support/export_tree.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel::test {

struct SqliteBaseTime {
  int64_t time = 0;  // Unix nanoseconds
  std::string type = "EDGE_RTC";
  bool uploaded = false;
};

struct SqliteSequence {
  Uuid uuid = Uuid::New();
  uint32_t total_data_points = 0;
  uint32_t expected_final_sequence_number = 0;
  std::string upload_method = "Auto";
  std::vector<std::string> chunks{};  // blobs, ids given in order across the file
};

struct SqliteMeasurement {
  Uuid uuid = Uuid::New();
  Uuid edge = Uuid::New();
  std::optional<std::string> name{};  // NULL when absent
  std::optional<std::string> description{};
  std::optional<std::string> tag{};
  std::string base_time_type = "EDGE_RTC";
  bool ended = false;
  std::optional<std::string> collection_state{};
  bool id_uploaded = false;
  bool name_and_description_uploaded = false;
  bool ended_uploaded = false;
  bool tag_uploaded = false;
  bool completed_uploaded = false;
  std::string validation = "VALID";
  std::vector<SqliteBaseTime> base_times{};
  std::vector<SqliteSequence> sequences{};
};

// How the daemon that wrote the file kept the sequence totals.
enum class SqliteLayout {
  kCurrent,         // the triggers keep the totals
  kNullTotals,      // the total columns exist and hold NULL; no triggers
  kNoTotalColumns,  // neither the total columns nor the triggers
};

struct SqliteStore {
  SqliteLayout layout = SqliteLayout::kCurrent;
  std::vector<SqliteMeasurement> measurements{};
};

// The same measurement as a JSON-file store holds it (its state file, when
// present, gives the name, flags and validation), with the same blobs.
SqliteMeasurement SqliteFromJson(const JsonStore& store);

// Writes the file in the daemon's way, replacing any file at `path` (its
// parents are created); on return the file holds everything, no "-wal".
void WriteSqliteStore(const std::filesystem::path& path, const SqliteStore& store);

// Writes a file row by row, so that large stores need no memory: a
// measurement, then its base times and sequences, then the chunks of the
// sequence added last. Everything goes into one transaction, committed by
// Close (also called by the destructor).
class SqliteStoreWriter {
 public:
  SqliteStoreWriter(const std::filesystem::path& path, SqliteLayout layout = SqliteLayout::kCurrent);
  ~SqliteStoreWriter();
  SqliteStoreWriter(const SqliteStoreWriter&) = delete;
  SqliteStoreWriter& operator=(const SqliteStoreWriter&) = delete;

  void AddMeasurement(const SqliteMeasurement& m);  // its base times and sequences without chunks
  void AddBaseTime(const Uuid& measurement, const SqliteBaseTime& b);
  void AddSequence(const Uuid& measurement, const SqliteSequence& s);  // its chunks too
  void AddChunk(const Uuid& sequence, std::string_view blob);
  void Close();

 private:
  void Exec(std::string_view sql);
  sqlite3_stmt* Prepare(std::string_view sql);

  SqliteLayout layout_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_chunk_ = nullptr;
};

// Holds the write lock of the file through a connection of its own (as
// another process would) until destroyed.
class SqliteLock {
 public:
  explicit SqliteLock(const std::filesystem::path& path);
  ~SqliteLock();
  SqliteLock(const SqliteLock&) = delete;
  SqliteLock& operator=(const SqliteLock&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

// Rows of a query on the file at `path` through a connection of its own,
// each column as text ("NULL" for NULL). For checking a file after a run.
std::vector<std::vector<std::string>> SqliteRows(const std::filesystem::path& path, std::string_view sql);
// The first column of the first row, or "" when there is none.
std::string SqliteValue(const std::filesystem::path& path, std::string_view sql);
// What the file holds, as text: every schema entry and every row of every
// table, in a fixed order. Equal dumps mean equal content, whatever SQLite
// wrote to the file's header.
std::string SqliteDump(const std::filesystem::path& path);

}  // namespace vantrel::test
