/*
 * Turns measurements into SQLite files through the C API and reads such files back as text.
 * SqliteFromJson maps a JSON store to plain rows, and WriteSqliteStore feeds those to a
 * SqliteStoreWriter, which creates the schema, opens one transaction and inserts parents before
 * children because foreign keys are enforced. Close commits, so other connections see no rows
 * before it. SqliteLock and the Sqlite read functions each open a connection of their own,
 * separate from the writer's.
 */
#include "tests/support/sqlite_export.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace vantrel::test {

namespace {

// The daemon's table text: its own spelling, the same tables, columns and
// index names as the tool's migration, which therefore leaves it alone.
constexpr std::string_view kTables = R"(
create table if not exists measurements (
  id uuid not null primary key,
  edge_uuid uuid not null,
  name text null,
  description text null,
  tag text null,
  base_time_type text not null,
  ended bool not null default false,
  collection_state text null,
  id_uploaded bool not null default false,
  base_time_type_uploaded bool not null,
  ended_uploaded bool not null default false,
  tag_uploaded bool not null default false,
  completed_uploaded bool not null default false,
  validation text not null default 'VALID'
);
create table if not exists base_times (
  id integer not null primary key autoincrement,
  time integer not null,
  type text not null,
  uploaded bool not null default false,
  measurement_basetimes uuid not null references measurements (id) on delete cascade
);
create unique index if not exists basetime_type_measurement_basetimes on base_times (type, measurement_basetimes);
create index if not exists basetime_measurement_basetimes on base_times (measurement_basetimes);
)";

// Both total columns are nullable and have no default, so AddSequence decides whether a new row
// starts at 0 or NULL.
constexpr std::string_view kSequencesWithTotals = R"(
create table if not exists sequences (
  id uuid not null primary key,
  total_data_points integer not null default 0,
  expected_final_sequence_number integer not null default 0,
  upload_method text not null default 'Auto',
  total_chunk_size integer null,
  total_chunk_count integer null,
  measurement_sequences uuid not null references measurements (id) on delete cascade
);
)";

// The triggers update the total columns, so a file with this table goes without kTriggers.
constexpr std::string_view kSequencesWithoutTotals = R"(
create table if not exists sequences (
  id uuid not null primary key,
  total_data_points integer not null default 0,
  expected_final_sequence_number integer not null default 0,
  upload_method text not null default 'Auto',
  measurement_sequences uuid not null references measurements (id) on delete cascade
);
)";

// Must run after the sequences table exists, since its first statement puts an index on that
// table.
constexpr std::string_view kChunks = R"(
create index if not exists sequence_measurement_sequences on sequences (measurement_sequences);
create table if not exists chunks (
  id integer not null primary key autoincrement,
  chunk blob not null,
  sequence_chunks uuid not null references sequences (id) on delete cascade
);
create index if not exists chunk_sequence_chunks on chunks (sequence_chunks);
)";

// Keep each sequence's byte and chunk totals in step with its chunk rows. From 0, inserting blobs
// of 200 and 210 bytes gives 410 and 2; deleting the first gives 210 and 1. coalesce counts a NULL
// total as 0, and max stops a delete from going below 0.
constexpr std::string_view kTriggers = R"(
create trigger if not exists trg_chunks_insert_update_sequence_size after insert on chunks for each row
begin
  update sequences set total_chunk_size = coalesce(total_chunk_size, 0) + length(new.chunk),
    total_chunk_count = coalesce(total_chunk_count, 0) + 1 where id = new.sequence_chunks;
end;
create trigger if not exists trg_chunks_delete_update_sequence_size after delete on chunks for each row
begin
  update sequences set total_chunk_size = max(0, coalesce(total_chunk_size, 0) - length(old.chunk)),
    total_chunk_count = max(0, coalesce(total_chunk_count, 0) - 1) where id = old.sequence_chunks;
end;
)";

// SQLite leaves the handle null when it cannot allocate one, so there is no connection to ask for
// a message. Otherwise the text is that of the latest failed call on db, so nothing else may run
// on it in between.
[[noreturn]] void Throw(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Binds and runs one prepared statement, then resets it.
class Statement {
 public:
  // Borrows both handles; whoever prepared the statement finalizes it. Values are bound in call
  // order, so a chain of calls must follow the order of the placeholders in the SQL.
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement& Text(std::string_view v) {
    // Parameters count from 1, hence the increment before use. SQLITE_TRANSIENT makes SQLite copy
    // the text during the call, so v may go away afterwards.
    Check(sqlite3_bind_text(stmt_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& OptionalText(const std::optional<std::string>& v) {
    if (!v) {
      Check(sqlite3_bind_null(stmt_, ++n_));
      return *this;
    }
    return Text(std::string_view(*v));
  }
  Statement& Int(int64_t v) {
    Check(sqlite3_bind_int64(stmt_, ++n_, v));
    return *this;
  }
  Statement& Blob(std::string_view v) {
    // SQLITE_STATIC binds the bytes without a copy, which spares memory on large chunks; v must
    // stay alive and unchanged until Run has finished.
    Check(sqlite3_bind_blob64(stmt_, ++n_, v.data(), v.size(), SQLITE_STATIC));
    return *this;
  }
  void Run() {
    // An insert returns no rows, so success is SQLITE_DONE; a broken constraint, such as a missing
    // parent row, ends up in Throw.
    if (sqlite3_step(stmt_) != SQLITE_DONE) Throw(db_, "insert");
    sqlite3_reset(stmt_);
    // A reset keeps the bound values, so they are cleared separately, which also drops the pointer
    // to a blob's bytes. Setting n_ to 0 makes the next binding start at the first parameter.
    sqlite3_clear_bindings(stmt_);
    n_ = 0;
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Throw(db_, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  int n_ = 0;
};

}  // namespace

// Without a state the name, description, tag and collection state stay absent and the flags keep
// their defaults, as for a data-only export.
SqliteMeasurement SqliteFromJson(const JsonStore& store) {
  SqliteMeasurement m;
  m.uuid = store.measurement;
  m.edge = store.edge;
  m.base_time_type = store.base_time_type;
  if (store.state) {
    const MeasurementState& st = *store.state;
    m.name = st.name;
    m.description = st.description;
    // A null tag stays absent and is written as NULL; another value is stored as its dumped JSON
    // text.
    if (!st.tag.is_null()) m.tag = st.tag.dump();
    m.ended = st.ended;
    // An empty string here means no state was recorded, so the column becomes NULL instead of an
    // empty text.
    if (!st.collection_state.empty()) m.collection_state = st.collection_state;
    m.validation = st.validation;
    m.id_uploaded = st.id_uploaded;
    m.name_and_description_uploaded = st.name_and_description_uploaded;
    m.ended_uploaded = st.ended_uploaded;
    m.tag_uploaded = st.tag_uploaded;
    m.completed_uploaded = st.completed_uploaded;
  }
  for (const BaseTimeFile& b : store.base_times) {
    // The id of the JSON entry is dropped; the table's autoincrement key numbers the rows afresh.
    m.base_times.push_back({.time = b.time, .type = b.type, .uploaded = b.uploaded});
  }
  for (const SequenceDir& dir : store.sequences) {
    // The upload method is taken from the sequence's own state, not the measurement's, and is
    // "Auto" when that sequence has none.
    SqliteSequence s{.uuid = dir.uuid,
                     .total_data_points = dir.total_data_points,
                     .expected_final_sequence_number = dir.expected_final_sequence_number,
                     .upload_method = dir.state ? dir.state->upload_method : "Auto",
                     .chunks = {}};
    // Only the bytes carry over. The order of this vector becomes the order of the row ids.
    for (const ChunkFile& c : dir.chunks) s.chunks.push_back(c.blob);
    m.sequences.push_back(std::move(s));
  }
  return m;
}

// Creates the file and its schema, then leaves a transaction open for the Add methods.
SqliteStoreWriter::SqliteStoreWriter(const std::filesystem::path& path, SqliteLayout layout) : layout_(layout) {
  std::filesystem::create_directories(path.parent_path());
  // The side files go too: SQLite could otherwise take a leftover "-wal" as belonging to the new
  // database. Removing a file that does not exist is no error.
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Throw(db_, "open " + path.string());
  }
  // These must come before the tables and before "begin": auto_vacuum takes effect simply only
  // while the database has no tables, and the journal mode and foreign_keys cannot be changed
  // inside a transaction.
  Exec("pragma auto_vacuum = incremental; pragma journal_mode = wal; pragma synchronous = normal; "
       "pragma foreign_keys = on");
  Exec(kTables);
  Exec(layout == SqliteLayout::kNoTotalColumns ? kSequencesWithoutTotals : kSequencesWithTotals);
  Exec(kChunks);
  if (layout == SqliteLayout::kCurrent) Exec(kTriggers);
  // One transaction for all rows avoids a commit for each insert.
  Exec("begin");
  // Prepared once and reused by AddChunk for every blob, as chunks are the bulk of the rows. The
  // chunks table has to exist by now.
  insert_chunk_ = Prepare("insert into chunks (chunk, sequence_chunks) values (?, ?)");
}

// An exception leaving a destructor would end the process, so failures are swallowed here. Call
// Close directly to learn whether the commit succeeded.
SqliteStoreWriter::~SqliteStoreWriter() {
  try {
    Close();
  } catch (...) {
  }
}

void SqliteStoreWriter::Exec(std::string_view sql) {
  // sqlite3_exec wants a terminated string, which a view does not promise, hence the copy. It runs
  // every statement in the text and stops at the first error.
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Throw(db_, sql);
}

// The caller owns the result and must finalize it before the connection is closed.
sqlite3_stmt* SqliteStoreWriter::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    Throw(db_, sql);
  }
  return stmt;
}

// Inserts the measurement's row first because base times and sequences refer to it. The bindings
// follow the column list, so a new column needs a placeholder and a binding at the same position.
void SqliteStoreWriter::AddMeasurement(const SqliteMeasurement& m) {
  sqlite3_stmt* stmt = Prepare(
      "insert into measurements (id, edge_uuid, name, description, tag, base_time_type, ended, collection_state, "
      "id_uploaded, base_time_type_uploaded, ended_uploaded, tag_uploaded, completed_uploaded, validation) "
      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Statement(db_, stmt)
      .Text(m.uuid.String())
      .Text(m.edge.String())
      .OptionalText(m.name)
      .OptionalText(m.description)
      .OptionalText(m.tag)
      .Text(m.base_time_type)
      .Int(m.ended)
      .OptionalText(m.collection_state)
      .Int(m.id_uploaded)
      .Int(m.name_and_description_uploaded)
      .Int(m.ended_uploaded)
      .Int(m.tag_uploaded)
      .Int(m.completed_uploaded)
      .Text(m.validation)
      .Run();
  sqlite3_finalize(stmt);
  for (const SqliteBaseTime& b : m.base_times) AddBaseTime(m.uuid, b);
  for (const SqliteSequence& s : m.sequences) AddSequence(m.uuid, s);
}

void SqliteStoreWriter::AddBaseTime(const Uuid& measurement, const SqliteBaseTime& b) {
  sqlite3_stmt* stmt =
      Prepare("insert into base_times (time, type, uploaded, measurement_basetimes) values (?, ?, ?, ?)");
  Statement(db_, stmt).Int(b.time).Text(b.type).Int(b.uploaded).Text(measurement.String()).Run();
  sqlite3_finalize(stmt);
}

// The measurement must already have its row, or the foreign key rejects the insert.
void SqliteStoreWriter::AddSequence(const Uuid& measurement, const SqliteSequence& s) {
  // The current daemon starts the totals at 0 and lets its triggers count;
  // an older one left them NULL, or had no such columns.
  std::string sql =
      layout_ == SqliteLayout::kNoTotalColumns
          ? "insert into sequences (id, total_data_points, expected_final_sequence_number, upload_method, "
            "measurement_sequences) values (?, ?, ?, ?, ?)"
          : layout_ == SqliteLayout::kNullTotals
                ? "insert into sequences (id, total_data_points, expected_final_sequence_number, upload_method, "
                  "measurement_sequences, total_chunk_size, total_chunk_count) values (?, ?, ?, ?, ?, null, null)"
                : "insert into sequences (id, total_data_points, expected_final_sequence_number, upload_method, "
                  "measurement_sequences, total_chunk_size, total_chunk_count) values (?, ?, ?, ?, ?, 0, 0)";
  // All three texts take the same five parameters in the same order, so one chain of bindings
  // serves every layout.
  sqlite3_stmt* stmt = Prepare(sql);
  Statement(db_, stmt)
      .Text(s.uuid.String())
      .Int(s.total_data_points)
      .Int(s.expected_final_sequence_number)
      .Text(s.upload_method)
      .Text(measurement.String())
      .Run();
  sqlite3_finalize(stmt);
  // Under kCurrent each insert fires the trigger: blobs of 200, 210 and 220 bytes take the totals
  // from 0 and 0 to 630 and 3.
  for (const std::string& blob : s.chunks) AddChunk(s.uuid, blob);
}

void SqliteStoreWriter::AddChunk(const Uuid& sequence, std::string_view blob) {
  // The blob is bound without a copy, which holds because Run finishes before this method returns.
  Statement(db_, insert_chunk_).Blob(blob).Text(sequence.String()).Run();
}

void SqliteStoreWriter::Close() {
  // A second call, such as the destructor's after an explicit Close, does nothing.
  if (db_ == nullptr) return;
  // sqlite3_close refuses a connection that still has unfinalized statements, so this one goes
  // first.
  sqlite3_finalize(insert_chunk_);
  insert_chunk_ = nullptr;
  Exec("commit");
  // Closing the last connection moves the WAL's content into the main file and deletes the "-wal"
  // file.
  if (sqlite3_close(db_) != SQLITE_OK) Throw(db_, "close");
  db_ = nullptr;
}

void WriteSqliteStore(const std::filesystem::path& path, const SqliteStore& store) {
  SqliteStoreWriter w(path, store.layout);
  for (const SqliteMeasurement& m : store.measurements) w.AddMeasurement(m);
  // Closed explicitly so that a failed commit throws; the destructor would hide it.
  w.Close();
}

SqliteLock::SqliteLock(const std::filesystem::path& path) {
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. In WAL mode
  // an exclusive transaction keeps other writers out but still lets readers in.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db_, "begin exclusive", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. The close is needed
    // here because a constructor that throws gets no destructor call.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("lock " + path.string() + ": " + msg);
  }
}

SqliteLock::~SqliteLock() {
  // Nothing was written under the lock, so the rollback only ends the transaction and releases it.
  sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
}

std::vector<std::vector<std::string>> SqliteRows(const std::filesystem::path& path, std::string_view sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("open " + path.string() + ": " + msg);
  }
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::vector<std::string>> rows;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  // A failed prepare skips the loop. Each row sets rc back to SQLITE_OK to go on, so the loop ends
  // with SQLITE_DONE or an error code, which is checked after the cleanup.
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      // The pointer is valid only until the next step, so the text is copied into the row; NULL
      // comes back as a null pointer.
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(std::move(row));
    rc = SQLITE_OK;
  }
  // Taken before the statement and connection go away, since both calls below could change or free
  // the message.
  std::string msg = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sql) + ": " + msg);
  return rows;
}

std::string SqliteValue(const std::filesystem::path& path, std::string_view sql) {
  auto rows = SqliteRows(path, sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

std::string SqliteDump(const std::filesystem::path& path) {
  std::string out;
  // SQLite's automatic indexes have no SQL text, so coalesce shows them as empty.
  for (const auto& entry : SqliteRows(path, "SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name")) {
    out += entry[0] + " " + entry[1] + ": " + entry[2] + "\n";
    // Indexes and triggers have a schema line only; rows can be selected from tables alone.
    if (entry[0] != "table") continue;
    std::string quoted = "\"";
    // Inside a quoted identifier a double quote is written twice, so the name a"b becomes "a""b".
    for (char c : entry[1]) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    for (const auto& row : SqliteRows(path, "SELECT * FROM " + quoted + " ORDER BY 1")) {
      out += "  ";
      for (const std::string& v : row) out += v + "|";
      out += "\n";
    }
  }
  return out;
}

}  // namespace vantrel::test
