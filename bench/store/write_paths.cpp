// Write scenarios of the store benchmark, as the SQLite store makes them:
// chunks inserted through the bulk create builder, sequences updated one by
// one through the update-one builder (the update and its read-back in one
// transaction), and chunks deleted through the delete builder in id lists.
// The direct side runs the same statement texts, prepared once. A write
// changes its file, so every round starts both sides on fresh files (in
// turns, so that neither always goes first) and times each step once; the
// best round counts.
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/store/bench.h"
#include "pkg/entity/chunk/where.h"
#include "pkg/entity/client.h"
#include "platform/sql/sqlite_driver.h"
#include "platform/uuid.h"

namespace vantrel::bench::store {
namespace {

// Measures what the entity layer costs over plain SQLite calls for inserts, updates and deletes of
// chunks and sequences. Writes runs the two sides in turn, and each side gets its own file and
// sequence ids from NewFile. The insert step collects the chunk ids that the delete step later
// uses up, so the steps depend on their order. Timed fills one field of a Steps per step, and Keep
// folds the rounds into the lowest values. A failure at any point ends the whole scenario with
// that error.
const Context kCtx = Context::Background();
constexpr int64_t kChunkBytes = 4096;
constexpr int64_t kBulk = 1000;
constexpr int64_t kDeleteBatch = 256;

// The SQLite store's settings of a file.
const std::vector<std::string> kPragmas = {"PRAGMA auto_vacuum = INCREMENTAL", "PRAGMA journal_mode = WAL",
                                           "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"};

struct Sizes {
  int64_t chunks, sequences;
};

struct Steps {
  // The start values are larger than any real reading, so the first round's times always replace
  // them.
  double insert = 1e300, update = 1e300, remove = 1e300;

  // Takes the minimum of each step by itself, so the kept values may stem from different rounds:
  // insert 2.0 and update 0.5, then 1.8 and 0.6, leave 1.8 and 0.5.
  void Keep(const Steps& s) {
    insert = std::min(insert, s.insert);
    update = std::min(update, s.update);
    remove = std::min(remove, s.remove);
  }
};

// Reads the CPU time of the calling thread only. Time spent waiting for the disk, or work done on
// another thread, does not show in the figures.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs `fn` and adds its CPU time to `seconds`.
Error Timed(double& seconds, const std::function<Error()>& fn) {
  const double start = CpuSeconds();
  Error err = fn();
  // This replaces the old value of `seconds`, so each step needs a variable of its own. It is set
  // even when `fn` fails.
  seconds = CpuSeconds() - start;
  return err;
}

// Puts the separator before every item but the first: three times "?" gives "?, ?, ?" between head
// and tail.
std::string Repeated(std::string head, std::string_view one, int64_t n, std::string_view tail) {
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) head += ", ";
    head += one;
  }
  return head + std::string(tail);
}

// Parameters are numbered from left to right, so the row with index i owns 2i + 1 (the chunk) and
// 2i + 2 (its sequence). The RETURNING clause hands back the ids that the delete step needs.
std::string InsertText(int64_t rows) {
  return Repeated("INSERT INTO \"chunks\" (\"chunk\", \"sequence_chunks\") VALUES ", "(?, ?)", rows, " RETURNING \"id\"");
}
std::string DeleteText(int64_t ids) {
  return Repeated("DELETE FROM \"chunks\" WHERE \"chunks\".\"id\" IN (", "?", ids, ")");
}

// A new file with the entity tables, one measurement and its sequences
// (written directly, not timed); `direct` is a second connection to it.
struct File {
  std::shared_ptr<entity::Client> client;
  std::unique_ptr<DirectDb> direct;
  std::vector<Uuid> sequences;

  ~File() {
    // Members are destroyed only after this body has run, so without the explicit reset the client
    // would be closed while the second connection still existed.
    direct.reset();
    if (client) (void)client->Close();
  }
};

Result<std::unique_ptr<File>> NewFile(const std::filesystem::path& path, int64_t sequences) {
  std::error_code ec;
  // The WAL and shared memory files have to go along with the database, or remains of an earlier
  // round could meet the new file. A missing file is no error to remove, and `ec` keeps other
  // failures from throwing.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix, ec);
  auto driver = sqlrt::OpenSqlite(path.string(), {.pragmas = kPragmas});
  if (!driver) return Fail(driver.error());
  auto f = std::make_unique<File>();
  f->client = entity::NewClient({entity::Driver(*driver)});
  if (Error err = f->client->Schema->Create(kCtx)) return Fail(err);
  auto direct = DirectDb::Open(path);
  if (!direct) return Fail(direct.error());
  f->direct = std::move(*direct);
  // The synchronous and foreign_keys settings belong to a connection, not to the file. Without
  // this loop the direct side would write under other rules than the client.
  for (const std::string& p : kPragmas) {
    if (Error err = f->direct->Exec(p)) return Fail(err);
  }
  const Uuid m = Uuid::New();
  // The BEGIN stays open until the COMMIT below, so all sequences are written in one transaction
  // instead of one each. The measurement comes first because the sequences refer to it.
  if (Error err = f->direct->Exec(fmt::format("BEGIN; INSERT INTO measurements (id, edge_uuid, base_time_type, "
                                              "base_time_type_uploaded) VALUES ('{0}', '{0}', 'GPS', 0)",
                                              m.String()))) {
    return Fail(err);
  }
  auto insert = f->direct->Prepare(
      "INSERT INTO sequences (id, total_data_points, expected_final_sequence_number, upload_method, "
      "measurement_sequences) VALUES (?, 0, 0, 'Auto', ?)");
  if (!insert) return Fail(insert.error());
  for (int64_t i = 0; i < sequences; ++i) {
    f->sequences.push_back(Uuid::New());
    if (Error err = f->direct->Bind(*insert, 1, f->sequences.back())) return Fail(err);
    if (Error err = f->direct->Bind(*insert, 2, m)) return Fail(err);
    if (sqlite3_step(*insert) != SQLITE_DONE) return Fail(f->direct->Err());
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the next turn
    // depends on this.
    sqlite3_reset(*insert);
  }
  // Must happen before the client writes: SQLite allows one writer at a time, and this connection
  // holds the write lock until here.
  if (Error err = f->direct->Exec("COMMIT")) return Fail(err);
  return f;
}

// Steps a statement to its end, handing each row to `row`, and resets it.
Error Run(DirectDb& db, sqlite3_stmt* st, const std::function<void(sqlite3_stmt*)>& row = nullptr) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (row) row(st);
  }
  sqlite3_reset(st);
  // Drops the pointers bound with SQLITE_STATIC, since the callers' id strings live only for one
  // turn of their loops.
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE ? Error() : db.Err();
}

Result<Steps> EntitySide(const Options& o, const Sizes& n, const sqlrt::Bytes& blob) {
  auto file = NewFile(o.dir / "writes-entity.db", n.sequences);
  if (!file) return Fail(file.error());
  entity::Client& client = *(*file)->client;
  const std::vector<Uuid>& owners = (*file)->sequences;
  std::vector<uint64_t> ids;
  // Reserved outside the timed step, so that growing the vector does not count as insert time.
  ids.reserve(static_cast<size_t>(n.chunks));
  Steps t;
  Error err = Timed(t.insert, [&]() -> Error {
    for (int64_t start = 0, b = 0; start < n.chunks; start += kBulk, ++b) {
      // 2500 chunks make bulks of 1000, 1000 and 500.
      const int64_t rows = std::min(kBulk, n.chunks - start);
      // All rows of a bulk go to one sequence, and the bulks take the sequences in turn, starting
      // over after the last. `owners` must not be empty once there are chunks.
      const Uuid& owner = owners[static_cast<size_t>(b) % owners.size()];
      std::vector<entity::ChunkCreate> builders;
      builders.reserve(static_cast<size_t>(rows));
      for (int64_t i = 0; i < rows; ++i) builders.push_back(client.Chunk.Create().SetChunk(blob).SetSequenceID(owner));
      auto records = client.Chunk.CreateBulk(std::move(builders)).Save(kCtx);
      if (!records) return records.error();
      for (const auto& r : *records) ids.push_back(r->ID);
    }
    return {};
  });
  if (err) return Fail(err);
  err = Timed(t.update, [&]() -> Error {
    for (size_t i = 0; i < owners.size(); ++i) {
      if (Error e = client.Sequence.UpdateOneID(owners[i]).SetTotalDataPoints(static_cast<uint32_t>(i)).Exec(kCtx)) {
        return e;
      }
    }
    return {};
  });
  if (err) return Fail(err);
  err = Timed(t.remove, [&]() -> Error {
    for (size_t start = 0; start < ids.size(); start += kDeleteBatch) {
      const size_t end = std::min(ids.size(), start + kDeleteBatch);
      std::vector<uint64_t> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                  ids.begin() + static_cast<std::ptrdiff_t>(end));
      auto deleted = client.Chunk.Delete().Where(chunk::IDIn(batch)).Exec(kCtx);
      if (!deleted) return deleted.error();
      // A short count ends the run, so no time is reported for fewer deletions than asked for.
      if (*deleted != static_cast<int>(batch.size())) return Errorf("deleted {} of {}", *deleted, batch.size());
    }
    return {};
  });
  if (err) return Fail(err);
  return t;
}

Result<Steps> DirectSide(const Options& o, const Sizes& n, const sqlrt::Bytes& blob) {
  auto file = NewFile(o.dir / "writes-direct.db", n.sequences);
  if (!file) return Fail(file.error());
  DirectDb& db = *(*file)->direct;
  const std::vector<Uuid>& owners = (*file)->sequences;
  std::vector<uint64_t> ids;
  ids.reserve(static_cast<size_t>(n.chunks));
  Steps t;
  Error err = Timed(t.insert, [&]() -> Error {
    // Prepared inside the timed step, so its cost counts, but only once for all full bulks.
    auto full = db.Prepare(InsertText(kBulk));
    if (!full) return full.error();
    for (int64_t start = 0, b = 0; start < n.chunks; start += kBulk, ++b) {
      const int64_t rows = std::min(kBulk, n.chunks - start);
      auto st = rows == kBulk ? full : db.Prepare(InsertText(rows));  // the last bulk may be shorter
      if (!st) return st.error();
      const std::string owner = owners[static_cast<size_t>(b) % owners.size()].String();
      for (int64_t i = 0; i < rows; ++i) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying. `blob` and `owner` must
        // therefore stay unchanged until Run returns, which is why `owner` is a named string
        // outside this loop.
        sqlite3_bind_blob(*st, static_cast<int>(2 * i + 1), blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        sqlite3_bind_text(*st, static_cast<int>(2 * i + 2), owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
      }
      if (Error e = Run(db, *st, [&](sqlite3_stmt* r) { ids.push_back(static_cast<uint64_t>(sqlite3_column_int64(r, 0))); })) {
        return e;
      }
    }
    return {};
  });
  if (err) return Fail(err);
  err = Timed(t.update, [&]() -> Error {
    // IMMEDIATE takes the write lock at the start rather than at the first write.
    auto begin = db.Prepare("BEGIN IMMEDIATE");
    auto update = db.Prepare("UPDATE \"sequences\" SET \"total_data_points\" = ? WHERE \"sequences\".\"id\" = ?");
    auto read = db.Prepare(
        "SELECT \"sequences\".\"id\", \"sequences\".\"total_data_points\", "
        "\"sequences\".\"expected_final_sequence_number\", \"sequences\".\"upload_method\", "
        "\"sequences\".\"total_chunk_size\", \"sequences\".\"total_chunk_count\" FROM \"sequences\" "
        "WHERE \"sequences\".\"id\" = ?");
    auto commit = db.Prepare("COMMIT");
    if (!begin || !update || !read || !commit) return db.Err();
    for (size_t i = 0; i < owners.size(); ++i) {
      const std::string id = owners[i].String();
      if (Error e = Run(db, *begin)) return e;
      sqlite3_bind_int64(*update, 1, static_cast<int64_t>(i));
      sqlite3_bind_text(*update, 2, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      if (Error e = Run(db, *update)) return e;
      sqlite3_bind_text(*read, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      int rows = 0;
      if (Error e = Run(db, *read, [&](sqlite3_stmt* r) {
            // Result columns count from 0, unlike parameters, so 1 is total_data_points and 3 is
            // upload_method. Each matching row adds 1: for i = 7, a row holding 7 and 'Auto'
            // counts. Reading the columns also makes the direct side really fetch values.
            rows += sqlite3_column_int64(r, 1) == static_cast<int64_t>(i) && sqlite3_column_bytes(r, 3) > 0;
          })) {
        return e;
      }
      if (Error e = Run(db, *commit)) return e;
      // The id selects a single sequence, so any count but 1 means that the update did not arrive
      // or the row is missing.
      if (rows != 1) return Error::New("no sequence read back");
    }
    return {};
  });
  if (err) return Fail(err);
  err = Timed(t.remove, [&]() -> Error {
    auto full = db.Prepare(DeleteText(kDeleteBatch));
    if (!full) return full.error();
    for (size_t start = 0; start < ids.size(); start += kDeleteBatch) {
      const size_t end = std::min(ids.size(), start + kDeleteBatch);
      // With 600 ids the batches hold 256, 256 and 88, and only the last needs a statement of its
      // own.
      auto st = end - start == kDeleteBatch ? full : db.Prepare(DeleteText(static_cast<int64_t>(end - start)));
      if (!st) return st.error();
      // Parameters start at 1 in each batch: in the second, ids[256] is bound to 256 - 256 + 1 =
      // 1.
      for (size_t i = start; i < end; ++i) sqlite3_bind_int64(*st, static_cast<int>(i - start + 1), static_cast<int64_t>(ids[i]));
      if (Error e = Run(db, *st)) return e;
    }
    return {};
  });
  if (err) return Fail(err);
  return t;
}

Result<std::vector<Figure>> Writes(const Options& o) {
  const Sizes n{Scaled(o, 100'000), Scaled(o, 10'000)};
  // One blob serves every chunk on both sides, so making the data is not part of any timed step.
  const sqlrt::Bytes blob(std::string(kChunkBytes, '\x5a'));
  Steps entity, direct;
  for (int round = 0; round < o.repeat; ++round) {
    for (int side = 0; side < 2; ++side) {
      // Round 0 runs the entity side and then the direct side; in round 1 the second comparison is
      // false, which turns the order round.
      const bool entity_turn = (side == 0) == (round % 2 == 0);
      Result<Steps> t = entity_turn ? EntitySide(o, n, blob) : DirectSide(o, n, blob);
      if (!t) return Fail(t.error());
      (entity_turn ? entity : direct).Keep(*t);
    }
  }
  // Each figure holds the entity side's seconds first, then the direct side's. The "4 KiB" in the
  // first label is fixed text and must be changed together with kChunkBytes.
  return std::vector<Figure>{
      {fmt::format("chunk inserts: {} x 4 KiB, bulks of {}", n.chunks, kBulk), entity.insert, direct.insert},
      {fmt::format("sequence updates: {} one by one, read back", n.sequences), entity.update, direct.update},
      {fmt::format("chunk deletes: {}, {} ids per statement", n.chunks, kDeleteBatch), entity.remove, direct.remove},
  };
}

// Exists for its initializer, which enters the scenario under its name during static
// initialization, so no other code here has to call Writes.
const bool kWrites = Register("writes", Writes);

}  // namespace
}  // namespace vantrel::bench::store
