// Read scenarios of the store benchmark, as the SQLite store makes them: the
// paged chunk listing of one sequence, reading batches of blobs by id, and
// the listing of all measurements with their base times and sequences. The
// direct side runs the statement texts the entity layer built, prepared once.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "bench/store/bench.h"
#include "pkg/entity/chunk/where.h"
#include "pkg/entity/client.h"
#include "pkg/entity/column_check.h"
#include "pkg/model/schema/chunk.h"
#include "pkg/model/schema/chunk_scan.h"
#include "platform/sql/sqlite_driver.h"
#include "platform/uuid.h"

namespace vantrel::bench::store {
namespace {

const Context kCtx = Context::Background();
// Rows asked for in each listing page; a page with fewer rows is the last one.
constexpr int64_t kPage = 1000;
// Ids in each blob read. It also fixes the number of placeholders in the prepared statement, where
// the sequence id follows at position kBatch + 1.
constexpr int64_t kBatch = 64;

// A client over a new file with the entity tables, its recording driver and a
// direct connection to the same file.
struct Store {
  // The same driver the client runs on, kept here so that recording can be switched on and off
  // around a call.
  std::shared_ptr<RecordingDriver> recording;
  std::shared_ptr<entity::Client> client;
  std::unique_ptr<DirectDb> direct;
};

// The schema is created through the client before the direct connection opens, so scenarios can
// fill the tables with plain SQL at once.
Result<Store> OpenStore(const std::filesystem::path& file) {
  auto driver = sqlrt::OpenSqlite(file.string(), {.pragmas = {"PRAGMA foreign_keys = ON"}});
  if (!driver) return Fail(driver.error());
  Store s;
  s.recording = std::make_shared<RecordingDriver>(*driver);
  s.client = entity::NewClient({entity::Driver(s.recording)});
  if (Error err = s.client->Schema->Create(kCtx)) return Fail(err);
  auto direct = DirectDb::Open(file);
  if (!direct) return Fail(direct.error());
  s.direct = std::move(*direct);
  return s;
}

// The statement (text and arguments) that one run of `fn` makes first.
Result<RecordingDriver::Statement> FirstStatement(Store& s, const std::function<Error()>& fn) {
  s.recording->queries.clear();
  // Recording is on just for this one call; otherwise the timed runs would copy every statement
  // and its arguments into the list.
  s.recording->recording = true;
  Error err = fn();
  s.recording->recording = false;
  if (err) return Fail(err);
  if (s.recording->queries.empty()) return Fail(Error::New("no statement"));
  return s.recording->queries.front();
}

// Runs a bound statement to its end, passing each row to the callback, and leaves it ready for the
// next run. Since the bindings are cleared, callers must bind every parameter again before each
// call; one left out would be NULL.
Error Step(DirectDb& db, sqlite3_stmt* st, const std::function<void(sqlite3_stmt*)>& row) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  // The result of the last step is tested after the reset, so a failed statement is also left
  // reusable.
  if (rc != SQLITE_DONE) return db.Err();
  return {};
}

// The view points into SQLite's own memory and holds only until the next step or reset, so callers
// copy what they keep. NULL reads as empty text. The text is fetched before its length, so that
// the length is that of the UTF-8 form.
std::string_view Text(sqlite3_stmt* st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p == nullptr ? std::string_view() : std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

// Text that does not parse becomes a default Uuid instead of an error.
Uuid UuidAt(sqlite3_stmt* st, int i) { return Uuid::Parse(Text(st, i)).value_or(Uuid()); }

// The store's sequence filter of a chunk query.
predicate::Chunk OfSequence(const std::string& sequence) {
  // The id is captured by value, so the predicate stays usable after the caller's string is gone.
  return chunk::HasSequenceWith({[sequence](sqlrt::Selector& s) { s.Where(sqlrt::EQ("id", sequence)); }});
}

// Fills one sequence with n chunks, then compares two operations over them: listing ids and sizes
// page by page, and reading blobs in batches of ids. For each, the statement is captured from the
// entity layer once and prepared on the direct connection before any timing.
Result<std::vector<Figure>> Chunks(const Options& o) {
  auto store = OpenStore(o.dir / "chunks.db");
  if (!store) return Fail(store.error());
  Store& s = *store;
  const int64_t n = Scaled(o, 1'000'000);
  const Uuid measurement = Uuid::New();
  const std::string sequence = Uuid::New().String();
  // One transaction adds a measurement, its sequence and n chunks of 64 random bytes, parents
  // first. The recursive query counts from 1 to n, and the chunk ids, left to SQLite in a new
  // table, run over the same range, which batch_ids depends on.
  if (Error err = s.direct->Exec(fmt::format(
          "BEGIN; INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) "
          "VALUES ('{0}', '{0}', 'GPS', 0); "
          "INSERT INTO sequences (id, upload_method, measurement_sequences) VALUES ('{1}', 'Auto', '{0}'); "
          "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {2}) "
          "INSERT INTO chunks (chunk, sequence_chunks) SELECT randomblob(64), '{1}' FROM k; COMMIT",
          measurement.String(), sequence, n))) {
    return Fail(err);
  }

  // The listing: pages of ids and blob lengths, keyed on the last id.
  auto page = [&](uint64_t last, std::vector<schema::ChunkAbstract>& out) {
    // Continues after the last id seen instead of using an offset, so a late page does not step
    // over all the earlier rows.
    return s.client->Chunk.Query()
        .Where(OfSequence(sequence))
        .Order(entity::Asc({"id"}))
        .Where(chunk::IDGT(last))
        .Limit(kPage)
        .Modify([](sqlrt::Selector& sel) {
          // Selects the id and the blob's length in place of the blob, so the listing never
          // carries chunk contents.
          sel.Select({"id"});
          sel.AppendSelectExprAs("LENGTH(chunk)", "size");
        })
        .Scan(kCtx, &out);
  };
  auto listing = FirstStatement(s, [&] {
    std::vector<schema::ChunkAbstract> out;
    return page(0, out);
  });
  if (!listing) return Fail(listing.error());
  // The direct side binds sequence, last id and page size at positions 1, 2 and 3. If the entity
  // layer ordered its arguments otherwise, the scenario ends here instead of timing a different
  // query.
  if (listing->args != sqlrt::Args{sequence, uint64_t{0}, kPage}) return Fail(Error::New("unexpected listing arguments"));
  auto listing_st = s.direct->Prepare(listing->text);
  if (!listing_st) return Fail(listing_st.error());

  // Both sides must return n rows, so a side that does less work ends in an error and not in a
  // good time.
  auto check = [n](size_t got) { return got == static_cast<size_t>(n) ? Error() : Errorf("listed {} of {}", got, n); };
  auto entity_listing = [&]() -> Error {
    std::vector<schema::ChunkAbstract> all;
    uint64_t last = 0;
    for (;;) {
      std::vector<schema::ChunkAbstract> rows;
      if (Error err = page(last, rows)) return err;
      if (rows.empty()) break;
      last = rows.back().ID;
      all.insert(all.end(), rows.begin(), rows.end());
      // A short page ends the loop without another query: 2500 rows take pages of 1000, 1000 and
      // 500. When n is a multiple of the page size, one more query returns no rows and the check
      // above ends it.
      if (static_cast<int64_t>(rows.size()) < kPage) break;
    }
    return check(all.size());
  };
  // Mirrors the entity loop, with the same paging, row type and collecting vector, so that the
  // difference lies in how the statement is run and its rows are read.
  auto direct_listing = [&]() -> Error {
    std::vector<schema::ChunkAbstract> all;
    sqlite3_stmt* st = *listing_st;
    uint64_t last = 0;
    for (;;) {
      std::vector<schema::ChunkAbstract> rows;
      // SQLITE_STATIC avoids a copy; the string outlives the step and is not changed.
      sqlite3_bind_text(st, 1, sequence.data(), static_cast<int>(sequence.size()), SQLITE_STATIC);
      sqlite3_bind_int64(st, 2, static_cast<int64_t>(last));
      sqlite3_bind_int64(st, 3, kPage);
      if (Error err = Step(*s.direct, st, [&](sqlite3_stmt* r) {
            rows.push_back({static_cast<uint64_t>(sqlite3_column_int64(r, 0)), sqlite3_column_int64(r, 1)});
          })) {
        return err;
      }
      if (rows.empty()) break;
      last = rows.back().ID;
      all.insert(all.end(), rows.begin(), rows.end());
      if (static_cast<int64_t>(rows.size()) < kPage) break;
    }
    return check(all.size());
  };
  std::vector<Figure> figures;
  auto listed = Compare(fmt::format("chunk listing: {} x 64 B, pages of {} by id", n, kPage), o.repeat,
                        entity_listing, direct_listing);
  if (!listed) return Fail(listed.error());
  figures.push_back(*listed);

  // Batches of blobs by id, as the store's chunk read asks for them.
  const int64_t batches = Scaled(o, 10'000);
  auto batch_ids = [&](int64_t b) {
    std::vector<uint64_t> ids(kBatch);
    // Batch 0 asks for ids 1 to 64 and batch 1 for 65 to 128; the modulo wraps around to id 1
    // after n. At scale 1 the last batch, 9999, ends at id 640000 of 1000000, so nothing wraps.
    for (int64_t i = 0; i < kBatch; ++i) ids[static_cast<size_t>(i)] = static_cast<uint64_t>((b * kBatch + i) % n + 1);
    return ids;
  };
  auto read = [&](int64_t b) {
    // The id filter comes before the sequence filter, and direct_reads binds its parameters in
    // that order.
    return s.client->Chunk.Query().Where(chunk::IDIn(batch_ids(b)), OfSequence(sequence)).All(kCtx);
  };
  // The text taken from batch 0 serves every batch, because each has the same number of ids and so
  // the same placeholders.
  auto reading = FirstStatement(s, [&] { return read(0) ? Error() : Error::New("read failed"); });
  if (!reading) return Fail(reading.error());
  auto reading_st = s.direct->Prepare(reading->text);
  if (!reading_st) return Fail(reading_st.error());
  auto entity_reads = [&]() -> Error {
    for (int64_t b = 0; b < batches; ++b) {
      auto rows = read(b);
      if (!rows) return rows.error();
      if (rows->size() != static_cast<size_t>(kBatch)) return Errorf("read {} blobs", rows->size());
    }
    return {};
  };
  auto direct_reads = [&]() -> Error {
    sqlite3_stmt* st = *reading_st;
    for (int64_t b = 0; b < batches; ++b) {
      std::vector<uint64_t> ids = batch_ids(b);
      // Ids fill positions 1 to 64, and the sequence id follows at 65.
      for (size_t i = 0; i < ids.size(); ++i) sqlite3_bind_int64(st, static_cast<int>(i + 1), static_cast<int64_t>(ids[i]));
      sqlite3_bind_text(st, kBatch + 1, sequence.data(), static_cast<int>(sequence.size()), SQLITE_STATIC);
      std::vector<schema::Chunk> rows;
      if (Error err = Step(*s.direct, st, [&](sqlite3_stmt* r) {
            // The blob pointer is valid only until the next step, so the bytes are copied into the
            // row's string.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(r, 1));
            rows.push_back({static_cast<uint64_t>(sqlite3_column_int64(r, 0)),
                            std::string(p, static_cast<size_t>(sqlite3_column_bytes(r, 1)))});
          })) {
        return err;
      }
      if (rows.size() != static_cast<size_t>(kBatch)) return Errorf("read {} blobs", rows.size());
    }
    return {};
  };
  auto read_figure =
      Compare(fmt::format("blob reads: {} batches of {} by id", batches, kBatch), o.repeat, entity_reads, direct_reads);
  if (!read_figure) return Fail(read_figure.error());
  figures.push_back(*read_figure);
  return figures;
}

// The rows of the direct side of the measurement listing.
struct DirectBaseTime {
  int64_t id = 0, time = 0;
  std::string type;
  bool uploaded = false;
};
struct DirectSequence {
  Uuid id;
  uint32_t total_data_points = 0, expected_final_sequence_number = 0;
  std::string upload_method;
  // Optional so that a NULL column stays distinct from a stored 0.
  std::optional<uint64_t> total_chunk_size, total_chunk_count;
};
struct DirectMeasurement {
  Uuid id, edge_uuid;
  std::string name, description, tag, base_time_type, collection_state, validation;
  bool ended = false, id_uploaded = false, name_and_description_uploaded = false, ended_uploaded = false,
       tag_uploaded = false, completed_uploaded = false;
  // Both child lists start empty and are filled by the second and third statements, after all
  // measurements have been read.
  std::vector<DirectBaseTime> base_times;
  std::vector<DirectSequence> sequences;
};

std::optional<uint64_t> OptionalAt(sqlite3_stmt* st, int i) {
  // The type is asked first because sqlite3_column_int64 returns 0 for NULL.
  if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
  return static_cast<uint64_t>(sqlite3_column_int64(st, i));
}

// Compares listing every measurement together with its base times and sequences. The entity layer
// does this with three statements; the direct side runs the same three and joins the children to
// their parents in memory.
Result<std::vector<Figure>> Measurements(const Options& o) {
  auto store = OpenStore(o.dir / "measurements.db");
  if (!store) return Fail(store.error());
  Store& s = *store;
  const int64_t n = Scaled(o, 10'000);
  // Ids are built from the row number, so row 7 gets a measurement id ending in 8000-000000000007.
  // The a000 and b000 groups keep the two sequences of a measurement apart. Each measurement gets
  // one GPS and one NTP base time, and one Auto and one Hold sequence.
  if (Error err = s.direct->Exec(fmt::format(
          "BEGIN; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) "
          "INSERT INTO measurements (id, edge_uuid, name, description, base_time_type, base_time_type_uploaded) "
          "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('00000000-0000-4000-9000-%012d', i), "
          "'measurement ' || i, 'a measurement of the benchmark', 'GPS', 0 FROM k; "
          "INSERT INTO base_times (time, type, measurement_basetimes) SELECT rowid, 'GPS', id FROM measurements; "
          "INSERT INTO base_times (time, type, measurement_basetimes) SELECT rowid + 1, 'NTP', id FROM measurements; "
          "INSERT INTO sequences (id, upload_method, total_chunk_size, total_chunk_count, measurement_sequences) "
          "SELECT printf('00000000-0000-4000-a000-%012d', rowid), 'Auto', 0, 0, id FROM measurements; "
          "INSERT INTO sequences (id, upload_method, total_chunk_size, total_chunk_count, measurement_sequences) "
          "SELECT printf('00000000-0000-4000-b000-%012d', rowid), 'Hold', 0, 0, id FROM measurements; COMMIT",
          n))) {
    return Fail(err);
  }
  auto list = [&] { return s.client->Measurement.Query().WithBasetimes().WithSequences().All(kCtx); };
  s.recording->queries.clear();
  s.recording->recording = true;
  auto first = list();
  s.recording->recording = false;
  if (!first) return Fail(first.error());
  // The direct side takes the statements by position: measurements, then base times, then
  // sequences. Another count would mean that the listing is built differently, so the scenario
  // stops.
  if (s.recording->queries.size() != 3) return Fail(Errorf("{} statements", s.recording->queries.size()));
  std::vector<sqlite3_stmt*> st;
  // Only the texts are reused. The child statements hold one placeholder for each measurement id,
  // so they fit this n alone, and direct_list binds the ids itself.
  for (const auto& q : s.recording->queries) {
    auto p = s.direct->Prepare(q.text);
    if (!p) return Fail(p.error());
    st.push_back(*p);
  }
  // Every measurement has two base times and two sequences, so 10000 measurements must come with
  // 40000 children.
  auto check = [n](size_t got, size_t children) {
    return got == static_cast<size_t>(n) && children == 4 * got ? Error() : Errorf("listed {} with {}", got, children);
  };
  auto entity_list = [&]() -> Error {
    auto all = list();
    if (!all) return all.error();
    size_t children = 0;
    // Counts the children through the loaded edges, which also shows that they were attached to
    // their measurements.
    for (const auto& m : *all) children += m->Edges.Basetimes.size() + m->Edges.Sequences.size();
    return check(all->size(), children);
  };
  auto direct_list = [&]() -> Error {
    std::vector<DirectMeasurement> all;
    std::unordered_map<Uuid, size_t> by_id;
    // Columns are read by position, in the order in which the captured statement selects them.
    if (Error err = Step(*s.direct, st[0], [&](sqlite3_stmt* r) {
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
          // Stores the position the row is about to take. An index stays right when the vector
          // grows and moves its elements, where a pointer would not.
          by_id.emplace(m.id, all.size());
          all.push_back(std::move(m));
        })) {
      return err;
    }
    // The ids are known only once the first statement has finished, and Step clears the bindings
    // after each run, so both child statements are bound anew every time.
    for (sqlite3_stmt* child : {st[1], st[2]}) {
      for (size_t i = 0; i < all.size(); ++i) {
        if (Error err = s.direct->Bind(child, static_cast<int>(i + 1), all[i].id)) return err;
      }
    }
    size_t children = 0;
    if (Error err = Step(*s.direct, st[1], [&](sqlite3_stmt* r) {
          DirectBaseTime b{sqlite3_column_int64(r, 0), sqlite3_column_int64(r, 1), std::string(Text(r, 2)),
                           sqlite3_column_int64(r, 3) != 0};
          // Column 4 holds the id of the owning measurement, which leads through the map to its
          // place in the vector.
          auto it = by_id.find(UuidAt(r, 4));
          // A child without a listed parent is left out of the count, so the check at the end
          // reports it.
          if (it == by_id.end()) return;
          all[it->second].base_times.push_back(std::move(b));
          ++children;
        })) {
      return err;
    }
    if (Error err = Step(*s.direct, st[2], [&](sqlite3_stmt* r) {
          DirectSequence q{UuidAt(r, 0), static_cast<uint32_t>(sqlite3_column_int64(r, 1)),
                           static_cast<uint32_t>(sqlite3_column_int64(r, 2)), std::string(Text(r, 3)),
                           OptionalAt(r, 4), OptionalAt(r, 5)};
          // For sequences the owner's id is in column 6, after the two optional totals.
          auto it = by_id.find(UuidAt(r, 6));
          if (it == by_id.end()) return;
          all[it->second].sequences.push_back(std::move(q));
          ++children;
        })) {
      return err;
    }
    return check(all.size(), children);
  };
  auto figure = Compare(fmt::format("measurement listing: {} with 2 base times and 2 sequences each", n), o.repeat,
                        entity_list, direct_list);
  if (!figure) return Fail(figure.error());
  return std::vector<Figure>{*figure};
}

// These initialisers run before main, so both scenarios are in the table when it is walked. The
// names are what --only matches, and the table's map runs them in name order.
const bool kChunks = Register("chunks", Chunks);
const bool kMeasurements = Register("measurements", Measurements);

}  // namespace
}  // namespace vantrel::bench::store
