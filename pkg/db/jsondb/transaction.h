// The transaction of a JSON-file store: every write takes effect at once, so
// Commit and Rollback have nothing to do.
// Kept for completeness; unused by the command.
#pragma once

#include <memory>

#include "pkg/model/database.h"

namespace vantrel::jsondb {

class Database;

class NoopTransaction final : public model::DatabaseTransaction,
                              public std::enable_shared_from_this<NoopTransaction> {
 public:
  explicit NoopTransaction(Database* db) : db_(db) {}

  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& measurement) override;
  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& measurement) override;
  Error Commit() override;
  std::shared_ptr<model::MeasurementRepository> Measurement() override;
  Error Rollback() override;
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& measurement) override;
  // The same transaction.
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override;

 private:
  Database* db_;
};

}  // namespace vantrel::jsondb
