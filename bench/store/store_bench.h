// What the scenarios of the store benchmark share: the options, a SQLite file
// in the temporary directory with the entity tables, opened with the SQLite
// store's connection settings (reached through the entity layer, or directly
// through the sqlite3 C API with the same settings), the timing of a step,
// and the printing of each figure beside its direct baseline. A scenario
// file adds one Run...Scenarios function and main calls it.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/entity/client.h"
#include "platform/sql/value.h"
#include "tests/support/temp_dir.h"

namespace vantrel::bench {

struct StoreOptions {
  size_t chunks = 100000;        // --chunks
  size_t chunk_kib = 4;          // --chunk-kib
  size_t batch = 1000;           // --batch: rows per bulk create
  size_t sequences = 10000;      // --sequences: updated one by one
  size_t delete_batch = 256;     // --delete-batch: ids per delete
  int rounds = 3;                // --rounds: the best of them is shown
  size_t list_chunks = 1000000;  // --list-chunks: 64-byte chunks of one sequence, listed and read
  size_t read_batches = 10000;   // --read-batches: batches of 64 blobs read by id
  size_t measurements = 10000;   // --measurements: listed with 2 base times and 2 sequences each
};

// One file with the four tables, in its own temporary directory.
class BenchFile {
 public:
  explicit BenchFile(std::string_view name);
  ~BenchFile();
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  // The entity client over the runtime's SQLite driver.
  entity::Client& Client() { return *client_; }
  // A connection of its own through the C API, with the same settings.
  sqlite3* Raw();

 private:
  test::TempDir dir_;
  std::string path_;
  std::shared_ptr<entity::Client> client_;
  sqlite3* raw_ = nullptr;
};

// A prepared statement of the C API, kept for the whole run.
class RawStatement {
 public:
  RawStatement(sqlite3* db, const std::string& sql);
  ~RawStatement();
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  // Binds the arguments in order (as the runtime binds them), steps to the
  // end calling on_row for each row, and resets; a failure ends the process.
  void Run(const sqlrt::Args& args, const std::function<void(sqlite3_stmt*)>& on_row = nullptr);

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs `sql` on the raw connection; a failure ends the process.
void RawExec(sqlite3* db, const std::string& sql);

// Seconds taken by `fn`.
double Seconds(const std::function<void()>& fn);

// One line of the result table: what was measured, the number of
// operations, the best entity-layer time and the best direct time.
struct Figure {
  std::string step;
  size_t ops = 0;
  double entity_seconds = 0;
  double direct_seconds = 0;
};
void PrintHeader();
void PrintFigure(const Figure& f);

// The write scenarios: bulk inserts of chunks, updates of sequences one by
// one, deletes of chunks by id lists.
void RunWriteScenarios(const StoreOptions& options);
// The read scenarios: the paged chunk listing, blob reads in batches by id,
// the listing of measurements with their base times and sequences.
void RunReadScenarios(const StoreOptions& options);

}  // namespace vantrel::bench
