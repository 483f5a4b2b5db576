#include "pkg/db/sqlite/database.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "internal/pkg/env/env.h"
#include "pkg/db/sqlite/base_time_repository.h"
#include "pkg/db/sqlite/chunk_repository.h"
#include "pkg/db/sqlite/debug_driver.h"
#include "pkg/db/sqlite/executer.h"
#include "pkg/db/sqlite/measurement_repository.h"
#include "pkg/db/sqlite/named_repositories.h"
#include "pkg/db/sqlite/sequence_keys.h"
#include "pkg/db/sqlite/sequence_repository.h"
#include "pkg/db/sqlite/sequence_totals.h"
#include "pkg/db/sqlite/transaction.h"
#include "pkg/entity/client.h"
#include "pkg/entity/tx.h"
#include "pkg/log/log.h"
#include "pkg/model/in_file.h"
#include "platform/fatal.h"
#include "platform/sys_error.h"

namespace vantrel::sqlite {

namespace {

// The size of the file at `path`, or the look-up error.
Result<int64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(PathError("stat", path, errno));
  return static_cast<int64_t>(st.st_size);
}

}  // namespace

sqlrt::SqliteOptions ConnectionSettings() {
  sqlrt::SqliteOptions o;
  o.open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_SHAREDCACHE;
  o.busy_timeout = std::chrono::milliseconds(5000);
  // auto_vacuum before the journal mode: on a new file it is fixed by the
  // first write, and the WAL switch is one.
  o.pragmas = {
      "PRAGMA auto_vacuum = INCREMENTAL",
      "PRAGMA foreign_keys = ON",
      "PRAGMA journal_mode = WAL",
      "PRAGMA synchronous = NORMAL",
      // Debian's library zeroes every freed page, which would write each
      // uploaded batch a second time when its chunks are deleted; FAST
      // still zeroes deleted content wherever that costs no extra write.
      "PRAGMA secure_delete = FAST",
      // The library's 2000 KiB page cache is most of what a SQLite store
      // adds to the upload's resident memory. A batch's blobs pass through
      // it once; what it must keep is the tables' and indexes' inner pages,
      // which 256 KiB holds, with no upload slower for it.
      "PRAGMA cache_size = -256",
  };
  return o;
}

Error Database::Open(const Context& ctx) {
  Error err = OpenSteps(ctx);
  return err && !DBPath.empty() ? model::InFile(err, DBPath) : err;
}

Error Database::OpenSteps(const Context& ctx) {
  // 1. The pool touches no file yet: the migration's first statement opens it.
  Result<std::shared_ptr<sqlrt::Driver>> pool = sqlrt::OpenSqlite(DBPath, ConnectionSettings());
  if (!pool) return Errorf("failed opening connection to sqlite: {}", pool.error());

  // 2, 3. The entity client, traced when the environment asks for it.
  std::shared_ptr<sqlrt::Driver> drv = *pool;
  if (env::GetTraceDb()) drv = NewDebugDriver(drv, [](std::string_view line) { log::T(line); });
  std::shared_ptr<entity::Client> c = entity::NewClient({entity::Driver(drv)});

  // 4. Tables.
  if (Error err = c->Schema->Create(ctx)) {
    (void)c->Close();
    return Errorf("failed creating schema resources: {}", err);
  }
  // 5. Triggers, on the pool itself.
  if (Error err = DeployTriggers(ctx, **pool)) {
    (void)c->Close();
    return Errorf("failed deploying triggers: {}", err);
  }
  // 6. Back-fill, on the pool itself.
  const BackFillProgress progress{.path = DBPath, .size = [this] {
                                    Result<int64_t> s = Size();
                                    return s ? *s : 0;
                                  }};
  if (Error err = BackFillTotals(ctx, **pool, progress)) {
    (void)c->Close();
    return Errorf("failed migrating existing sequences: {}", err);
  }

  // 7. The sequence ids held in another form than the canonical text.
  Result<SequenceKeys> keys = SequenceKeys::Read(ctx, **pool);
  if (!keys) {
    (void)c->Close();
    return Errorf("failed reading sequence ids: {}", keys.error());
  }
  auto shared_keys = std::make_shared<const SequenceKeys>(std::move(*keys));

  // 8. Repositories, whose errors name the file.
  measurementRepo = NamingFile(std::make_shared<MeasurementRepository>(c->Measurement, mu), DBPath);
  baseTimeRepo = NamingFile(std::make_shared<BaseTimeRepository>(c->BaseTime, mu), DBPath);
  sequenceRepo = NamingFile(std::make_shared<SequenceRepository>(c->Sequence, shared_keys, mu), DBPath);
  chunkRepo = NamingFile(std::make_shared<ChunkRepository>(c->Chunk, shared_keys, mu), DBPath);
  executer = NamingFile(std::make_shared<sqlite::Executer>(*pool, mu), DBPath);
  client = std::move(c);
  return {};
}

Error Database::Close() {
  if (!client) return {};  // never opened, or its open failed: nothing is open
  return client->Close();
}

Error Database::DeleteToFitSize(const Context&, int64_t) {
  Fatal("sqlite: DeleteToFitSize must not be called directly; use separated database instead");
}

Result<int64_t> Database::Size() {
  Result<int64_t> size = FileSize(DBPath);
  if (!size) return Fail(size.error());
  for (const char* suffix : {"-wal", "-shm"}) {
    if (Result<int64_t> companion = FileSize(DBPath + suffix)) *size += *companion;
  }
  return size;
}

Result<std::shared_ptr<model::DatabaseTransaction>> Database::Tx(const Context& ctx) {
  Result<std::shared_ptr<entity::Tx>> tx = client->Tx(ctx);
  if (!tx) return Fail(tx.error());
  return std::shared_ptr<model::DatabaseTransaction>(std::make_shared<DatabaseTransaction>(
      std::move(*tx), measurementRepo, baseTimeRepo, sequenceRepo, chunkRepo));
}

std::shared_ptr<model::BaseTimeRepository> Database::BaseTime(const Uuid&) { return baseTimeRepo; }
std::shared_ptr<model::ChunkRepository> Database::Chunk(const Uuid&) { return chunkRepo; }
std::shared_ptr<model::Executer> Database::Executer(const Uuid&) { return executer; }
std::shared_ptr<model::MeasurementRepository> Database::Measurement() { return measurementRepo; }
std::shared_ptr<model::SequenceRepository> Database::Sequence(const Uuid&) { return sequenceRepo; }

}  // namespace vantrel::sqlite
