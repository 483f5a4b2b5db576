// The read scenarios of the store benchmark, as the SQLite store makes them:
// the paged chunk listing of one sequence (ids and blob lengths, 1000 rows a
// page keyed on the last id), reading batches of 64 blobs by id, and the
// listing of every measurement with its base times and sequences. The direct
// side runs the statement texts that the entity layer built (recorded once),
// prepared once, reading rows into plain structs.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "bench/store/store_bench.h"
#include "pkg/entity/chunk/where.h"
#include "pkg/entity/column_check.h"
#include "pkg/model/schema/chunk.h"
#include "pkg/model/schema/chunk_scan.h"
#include "platform/fatal.h"

namespace vantrel::bench {
namespace {

const Context kCtx = Context::Background();
// A page shorter than this ends both listing loops, so the limit of the query and the loops have
// to share this value.
constexpr size_t kPage = 1000;
// The recorded read has a fixed number of id parameters, so every batch must hold exactly this
// many ids.
constexpr size_t kBatch = 64;

// Passes everything on and keeps the statements of the queries it runs.
class RecordingDriver final : public sqlrt::Driver {
 public:
  explicit RecordingDriver(std::shared_ptr<sqlrt::Driver> d) : driver_(std::move(d)) {}
  // Does nothing, because the wrapped driver is shared with the client of the BenchFile, which
  // goes on using it after the recording.
  Error Close() override { return {}; }
  std::string Dialect() const override { return driver_->Dialect(); }
  Result<sqlrt::ExecResult> Exec(const Context& ctx, std::string_view q, const sqlrt::Args& a) override {
    return driver_->Exec(ctx, q, a);
  }
  Error Query(const Context& ctx, std::string_view q, const sqlrt::Args& a, const sqlrt::RowFunc& f) override {
    // The text and arguments are copied because the view and the reference belong to the caller. A
    // query is recorded before it runs, so one that fails is kept too. Statements that go through
    // Exec or a transaction are passed on without being recorded.
    queries.push_back({std::string(q), a});
    return driver_->Query(ctx, q, a, f);
  }
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) override { return driver_->Tx(ctx); }
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const sqlrt::TxOptions& o) override {
    return driver_->BeginTx(ctx, o);
  }

  struct Statement {
    std::string text;
    sqlrt::Args args;
  };
  std::vector<Statement> queries;

 private:
  std::shared_ptr<sqlrt::Driver> driver_;
};

// The statements that `run` makes on a client over the file's driver.
std::vector<RecordingDriver::Statement> Recorded(BenchFile& file,
                                                 const std::function<void(entity::Client&)>& run) {
  // The second client runs on the same driver and file, so `run` really executes against the data
  // present at that moment. The schema and any rows that shape the statements must be in place
  // before this call.
  auto recording = std::make_shared<RecordingDriver>(file.Client().config.driver);
  auto client = entity::NewClient({entity::Driver(recording)});
  run(*client);
  return recording->queries;
}

// The best entity and direct times of the rounds, each side run in turn.
Figure Best(std::string step, size_t ops, int rounds, const std::function<void()>& entity,
            const std::function<void()>& direct) {
  // Starting at infinity lets the first round replace both times.
  Figure f{std::move(step), ops, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (int r = 0; r < rounds; ++r) {
    // The two minima are independent: entity times of 1.2 and 1.0 s with direct times of 0.9 and
    // 1.1 s give 1.0 and 0.9, from different rounds. Alternating the sides within a round spreads
    // slow changes in machine load over both.
    f.entity_seconds = std::min(f.entity_seconds, Seconds(entity));
    f.direct_seconds = std::min(f.direct_seconds, Seconds(direct));
  }
  return f;
}

// The view points into memory of SQLite that lasts only until the statement steps on or is reset,
// so callers copy or parse it inside the row callback. A NULL column gives an empty view.
std::string_view Text(sqlite3_stmt* st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p == nullptr ? std::string_view() : std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

// Text that does not parse becomes a default Uuid instead of stopping the run.
Uuid UuidAt(sqlite3_stmt* st, int i) { return Uuid::Parse(Text(st, i)).value_or(Uuid()); }

std::optional<uint64_t> OptionalAt(sqlite3_stmt* st, int i) {
  // sqlite3_column_int64 reads NULL as 0, so the type is checked first to keep a missing total
  // apart from a total of zero.
  if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
  return static_cast<uint64_t>(sqlite3_column_int64(st, i));
}

// Guards the figures: a side that returned fewer or more rows than expected would be timed for
// different work.
void Expect(size_t got, size_t want, std::string_view what) {
  if (got != want) Fatal(fmt::format("store bench: {} {} of {}", what, got, want));
}

// The store's sequence filter of a chunk query: column id of sequences
// equal to the UUID's text.
predicate::Chunk OfSequence(const std::string& sequence) {
  // The lambda holds its own copy of the text, since the predicate is applied after this function
  // has returned.
  return chunk::HasSequenceWith({[sequence](sqlrt::Selector& s) { s.Where(sqlrt::EQ("id", sequence)); }});
}

// One page of the store's chunk listing.
Error ListPage(entity::Client& client, const std::string& sequence, uint64_t last,
               std::vector<schema::ChunkAbstract>& out) {
  // The order of these calls fixes the order of the bound arguments: sequence, last id, limit.
  // ChunkScenarios checks that order and binds by it. Continuing after the last id spares SQLite
  // from stepping over the rows of earlier pages, as an offset would.
  return client.Chunk.Query()
      .Where(OfSequence(sequence))
      .Order(entity::CheckedAsc({"id"}))
      .Where(chunk::IDGT(last))
      .Limit(static_cast<int64_t>(kPage))
      .Modify([](sqlrt::Selector& s) {
        s.Select({"id"});
        // Only the length of the blob is returned, not its bytes. The direct side reads these two
        // columns by position, id first and size second.
        s.AppendSelectExprAs("LENGTH(chunk)", "size");
      })
      .Scan(kCtx, &out);
}

std::vector<uint64_t> BatchIds(size_t b, size_t chunks) {
  std::vector<uint64_t> ids(kBatch);
  // Consecutive batches walk the ids from 1 to `chunks` and wrap around. With 1000 chunks, batch
  // 15 starts at 961, reaches 1000 at i = 39 and goes on with 1 at i = 40. The ids of a batch are
  // distinct only if `chunks` is at least kBatch, and the row count check after each read relies
  // on that.
  for (size_t i = 0; i < kBatch; ++i) ids[i] = (b * kBatch + i) % chunks + 1;
  return ids;
}

// The store's chunk read of one batch.
auto ReadBatch(entity::Client& client, const std::string& sequence, size_t b, size_t chunks) {
  // The ids come before the sequence, the order in which direct_read binds them.
  return client.Chunk.Query().Where(chunk::IDIn(BatchIds(b, chunks)), OfSequence(sequence)).All(kCtx);
}

void ChunkScenarios(const StoreOptions& o) {
  BenchFile file("reads.db");
  entity::Client& client = file.Client();
  sqlite3* raw = file.Raw();
  const size_t n = o.list_chunks;
  const Uuid m = Uuid::New();
  const std::string sequence = Uuid::New().String();
  // The recursive query counts from 1 to n and adds one 64-byte blob per step. The ids are left to
  // SQLite, which numbers the rows of the new table from 1, and BatchIds depends on that. One
  // transaction around it all avoids a commit per statement.
  RawExec(raw, fmt::format(
                   "BEGIN; INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) "
                   "VALUES ('{0}', '{0}', 'GPS', 0); "
                   "INSERT INTO sequences (id, upload_method, measurement_sequences) VALUES ('{1}', 'Auto', '{0}'); "
                   "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {2}) "
                   "INSERT INTO chunks (chunk, sequence_chunks) SELECT randomblob(64), '{1}' FROM k; COMMIT",
                   m.String(), sequence, n));

  auto listing = Recorded(file, [&](entity::Client& c) {
    std::vector<schema::ChunkAbstract> out;
    if (Error err = ListPage(c, sequence, 0, out)) Fatal(err.Message());
  });
  // The direct side binds by position, so a listing that became several statements or took its
  // arguments in another order stops the run here instead of giving a misleading ratio.
  if (listing.size() != 1 || listing[0].args != sqlrt::Args{sequence, uint64_t{0}, static_cast<int64_t>(kPage)}) {
    Fatal("store bench: the chunk listing is not the statement it measures");
  }
  // Prepared outside the timed functions, so the direct times contain no parsing of SQL. Being
  // declared after `file`, the statement is finalized before its connection is closed.
  RawStatement list(raw, listing[0].text);
  auto entity_list = [&] {
    std::vector<schema::ChunkAbstract> all;
    // 2500 chunks take three queries, of 1000, 1000 and 500 rows. 2000 chunks also take three, the
    // last one empty.
    for (uint64_t last = 0;;) {
      std::vector<schema::ChunkAbstract> page;
      if (Error err = ListPage(client, sequence, last, page)) Fatal(err.Message());
      // Has to come before page.back(), which is undefined on an empty vector.
      if (page.empty()) break;
      last = page.back().ID;
      all.insert(all.end(), page.begin(), page.end());
      if (page.size() < kPage) break;
    }
    Expect(all.size(), n, "listed");
  };
  // Repeats the paging and copying of entity_list step by step, so that the difference in time
  // comes from the layer and not from the loop.
  auto direct_list = [&] {
    std::vector<schema::ChunkAbstract> all;
    for (uint64_t last = 0;;) {
      std::vector<schema::ChunkAbstract> page;
      list.Run({sequence, last, static_cast<int64_t>(kPage)}, [&](sqlite3_stmt* r) {
        page.push_back({static_cast<uint64_t>(sqlite3_column_int64(r, 0)), sqlite3_column_int64(r, 1)});
      });
      if (page.empty()) break;
      last = page.back().ID;
      all.insert(all.end(), page.begin(), page.end());
      if (page.size() < kPage) break;
    }
    Expect(all.size(), n, "listed");
  };
  PrintFigure(Best(fmt::format("list {} chunk sizes, pages of {}", n, kPage), n, o.rounds, entity_list, direct_list));

  // Batch 0 stands for all of them, since the batches differ only in the bound ids.
  auto reading = Recorded(file, [&](entity::Client& c) {
    if (auto r = ReadBatch(c, sequence, 0, n); !r) Fatal(r.error().Message());
  });
  if (reading.size() != 1) Fatal("store bench: the blob read is not one statement");
  RawStatement read(raw, reading[0].text);
  const size_t batches = o.read_batches;
  auto entity_read = [&] {
    for (size_t b = 0; b < batches; ++b) {
      auto rows = ReadBatch(client, sequence, b, n);
      if (!rows) Fatal(rows.error().Message());
      Expect(rows->size(), kBatch, "read");
    }
  };
  auto direct_read = [&] {
    for (size_t b = 0; b < batches; ++b) {
      const std::vector<uint64_t> ids = BatchIds(b, n);
      // One argument per id, then the sequence, matching the parameters of the recorded text.
      sqlrt::Args args(ids.begin(), ids.end());
      args.emplace_back(sequence);
      std::vector<schema::Chunk> rows;
      read.Run(args, [&](sqlite3_stmt* r) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(r, 1));
        // The blob is copied into the row because SQLite may free or reuse its memory at the next
        // step.
        rows.push_back({static_cast<uint64_t>(sqlite3_column_int64(r, 0)),
                        std::string(p, static_cast<size_t>(sqlite3_column_bytes(r, 1)))});
      });
      Expect(rows.size(), kBatch, "read");
    }
  };
  // The operations counted are blobs, not batches: 10000 batches make 640000.
  PrintFigure(Best(fmt::format("read {} batches of {} blobs by id", batches, kBatch), batches * kBatch, o.rounds,
                   entity_read, direct_read));
}

// The rows of the direct side of the measurement listing.
struct DirectBaseTime {
  // Rows are built by brace initialization in column order, so the order of these members must
  // follow the recorded SELECT. The same holds for DirectSequence.
  int64_t id = 0, time = 0;
  std::string type;
  bool uploaded = false;
};
struct DirectSequence {
  Uuid id;
  uint32_t total_data_points = 0, expected_final_sequence_number = 0;
  std::string upload_method;
  std::optional<uint64_t> total_chunk_size, total_chunk_count;
};
struct DirectMeasurement {
  Uuid id, edge_uuid;
  std::string name, description, tag, base_time_type, collection_state, validation;
  bool ended = false, id_uploaded = false, name_and_description_uploaded = false, ended_uploaded = false,
       tag_uploaded = false, completed_uploaded = false;
  std::vector<DirectBaseTime> base_times;
  std::vector<DirectSequence> sequences;
};

void ListingScenario(const StoreOptions& o) {
  BenchFile file("listing.db");
  entity::Client& client = file.Client();
  sqlite3* raw = file.Raw();
  const size_t n = o.measurements;
  // Ids are made from the row number, so they are valid and repeatable: row 7 becomes
  // 00000000-0000-4000-8000-000000000007. The fourth group (8000, 9000, a000, b000) keeps
  // measurements, edges and the two sequences of each measurement distinct.
  RawExec(raw, fmt::format(
                   "BEGIN; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) "
                   "INSERT INTO measurements (id, edge_uuid, name, description, base_time_type, "
                   "base_time_type_uploaded) "
                   "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('00000000-0000-4000-9000-%012d', i), "
                   "'measurement ' || i, 'a measurement of the benchmark', 'GPS', 0 FROM k; "
                   "INSERT INTO base_times (time, type, measurement_basetimes) SELECT rowid, 'GPS', id FROM measurements; "
                   "INSERT INTO base_times (time, type, measurement_basetimes) "
                   "SELECT rowid + 1, 'NTP', id FROM measurements; "
                   "INSERT INTO sequences (id, upload_method, total_chunk_size, total_chunk_count, "
                   "measurement_sequences) "
                   "SELECT printf('00000000-0000-4000-a000-%012d', rowid), 'Auto', 0, 0, id FROM measurements; "
                   "INSERT INTO sequences (id, upload_method, total_chunk_size, total_chunk_count, "
                   "measurement_sequences) "
                   "SELECT printf('00000000-0000-4000-b000-%012d', rowid), 'Hold', 0, 0, id FROM measurements; COMMIT",
                   n));
  auto list = [](entity::Client& c) { return c.Measurement.Query().WithBasetimes().WithSequences().All(kCtx); };
  // Recorded only after the table is filled, because the two child statements take one parameter
  // per measurement and their text fits just this n.
  auto recorded = Recorded(file, [&](entity::Client& c) {
    if (auto r = list(c); !r) Fatal(r.error().Message());
  });
  // The indexes below rely on this order: measurements, then base times, then sequences.
  if (recorded.size() != 3) Fatal("store bench: the measurement listing is not three statements");
  RawStatement measurements(raw, recorded[0].text);
  RawStatement base_times(raw, recorded[1].text);
  RawStatement sequences(raw, recorded[2].text);

  auto entity_list = [&] {
    auto all = list(client);
    if (!all) Fatal(all.error().Message());
    size_t children = 0;
    for (const auto& m : *all) children += m->Edges.Basetimes.size() + m->Edges.Sequences.size();
    Expect(all->size(), n, "listed");
    // Two base times and two sequences per measurement, so 10000 measurements must bring 40000
    // children.
    Expect(children, 4 * n, "children");
  };
  auto direct_list = [&] {
    std::vector<DirectMeasurement> all;
    // Maps to an index rather than a pointer, because `all` may move its elements while it grows.
    std::unordered_map<Uuid, size_t> by_id;
    // Columns are read by position and must follow the column order of the recorded statement.
    measurements.Run({}, [&](sqlite3_stmt* r) {
      DirectMeasurement m;
      m.id = UuidAt(r, 0);
      m.edge_uuid = UuidAt(r, 1);
      m.name = Text(r, 2);
      m.description = Text(r, 3);
      m.tag = Text(r, 4);
      m.base_time_type = Text(r, 5);
      m.ended = sqlite3_column_int64(r, 6) != 0;
      m.collection_state = Text(r, 7);
      m.id_uploaded = sqlite3_column_int64(r, 8) != 0;
      m.name_and_description_uploaded = sqlite3_column_int64(r, 9) != 0;
      m.ended_uploaded = sqlite3_column_int64(r, 10) != 0;
      m.tag_uploaded = sqlite3_column_int64(r, 11) != 0;
      m.completed_uploaded = sqlite3_column_int64(r, 12) != 0;
      m.validation = Text(r, 13);
      // Before the push, the size of `all` is the index this row is about to get.
      by_id.emplace(m.id, all.size());
      all.push_back(std::move(m));
    });
    sqlrt::Args ids;
    ids.reserve(all.size());
    for (const DirectMeasurement& m : all) ids.emplace_back(m.id);
    size_t children = 0;
    base_times.Run(ids, [&](sqlite3_stmt* r) {
      // Column 4 is the parent measurement, after the four fields of the base time. A row without
      // a listed parent is neither stored nor counted, so the check at the end would notice it.
      auto it = by_id.find(UuidAt(r, 4));
      if (it == by_id.end()) return;
      all[it->second].base_times.push_back(
          {sqlite3_column_int64(r, 0), sqlite3_column_int64(r, 1), std::string(Text(r, 2)), sqlite3_column_int64(r, 3) != 0});
      ++children;
    });
    sequences.Run(ids, [&](sqlite3_stmt* r) {
      // Here the parent id follows six fields, in column 6.
      auto it = by_id.find(UuidAt(r, 6));
      if (it == by_id.end()) return;
      all[it->second].sequences.push_back({UuidAt(r, 0), static_cast<uint32_t>(sqlite3_column_int64(r, 1)),
                                           static_cast<uint32_t>(sqlite3_column_int64(r, 2)), std::string(Text(r, 3)),
                                           OptionalAt(r, 4), OptionalAt(r, 5)});
      ++children;
    });
    Expect(all.size(), n, "listed");
    Expect(children, 4 * n, "children");
  };
  PrintFigure(Best(fmt::format("list {} measurements, 2+2 children each", n), n, o.rounds, entity_list, direct_list));
}

}  // namespace

void RunReadScenarios(const StoreOptions& options) {
  // Each scenario builds and closes a database file of its own, so neither reads the other's rows.
  ChunkScenarios(options);
  ListingScenario(options);
}

}  // namespace vantrel::bench
