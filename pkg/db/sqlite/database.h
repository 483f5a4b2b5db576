// The store of a SQLite export: one SQLite file reached through the entity
// layer. Open applies the connection settings, creates or migrates the four
// tables, installs the chunk-size triggers, back-fills the sequence totals
// and builds the repositories; every repository call and the executer then
// run one at a time under the one store lock.
//
//   sqlite::Database db("/export/.../edge.db");
//   if (Error err = db.Open(ctx)) ...
//   auto list = db.Measurement()->List(ctx, true);
//   db.Close();
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "pkg/model/database.h"
#include "platform/sql/driver.h"
#include "platform/sql/sqlite_driver.h"

namespace vantrel::entity {
class Client;
}  // namespace vantrel::entity

namespace vantrel::sqlite {

// The store lock: plain and not reentrant, one per store; every repository
// and the executer hold it for the whole of each operation.
using StoreLock = std::shared_ptr<std::mutex>;

// The options of the connection pool: read-write, created when missing,
// shared cache, the 5000 ms busy wait first, then incremental auto-vacuum,
// foreign keys, the WAL journal and synchronous NORMAL, in that order,
// secure-delete FAST in place of the library build's ON, and a page cache
// of 256 KiB in place of the library's 2000 KiB.
sqlrt::SqliteOptions ConnectionSettings();

class Database final : public model::Database {
 public:
  explicit Database(std::string path) : DBPath(std::move(path)) {}
  ~Database() override = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& measurement) override;
  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& measurement) override;
  // Closes the entity client's driver, and with it the connection pool.
  Error Close() override;
  // Not supported: stops the process.
  Error DeleteToFitSize(const Context& ctx, int64_t size) override;
  std::shared_ptr<model::Executer> Executer(const Uuid& measurement) override;
  std::shared_ptr<model::MeasurementRepository> Measurement() override;
  // Every statement runs under `ctx`; a failure names its step ("failed
  // creating schema resources: ...") and the file, and leaves nothing open.
  // The repositories' errors name the file too.
  Error Open(const Context& ctx) override;
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& measurement) override;
  // The file's size plus its "-wal" and "-shm" companions where they exist.
  Result<int64_t> Size() override;
  // The file itself: its triggers keep the totals.
  std::filesystem::path TotalsPath(const Uuid&) const override { return DBPath; }
  // A transaction of the entity client holding the store's own repositories.
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override;

  // The only field the creator sets.
  const std::string DBPath;

 private:
  Error OpenSteps(const Context& ctx);

  // Set by a successful Open only; read-only afterwards.
  std::shared_ptr<entity::Client> client;
  std::shared_ptr<model::MeasurementRepository> measurementRepo;
  std::shared_ptr<model::BaseTimeRepository> baseTimeRepo;
  std::shared_ptr<model::SequenceRepository> sequenceRepo;
  std::shared_ptr<model::ChunkRepository> chunkRepo;
  std::shared_ptr<model::Executer> executer;
  StoreLock mu = std::make_shared<std::mutex>();
};

}  // namespace vantrel::sqlite
