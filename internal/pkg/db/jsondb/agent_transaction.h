// The transaction of the state-file adapter: the inner store's transaction,
// which does nothing, with its measurement and sequence repositories wrapped
// like the adapter's own.
// Kept for completeness; unused by the command.
#pragma once

#include <memory>

#include "pkg/model/database.h"

namespace vantrel::internal::jsondb {

class Database;

class AgentTransaction final : public model::DatabaseTransaction,
                               public std::enable_shared_from_this<AgentTransaction> {
 public:
  AgentTransaction(std::shared_ptr<model::DatabaseTransaction> inner, Database* db)
      : inner_(std::move(inner)), db_(db) {}

  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& measurement) override;
  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& measurement) override;
  Error Commit() override;
  std::shared_ptr<model::MeasurementRepository> Measurement() override;
  Error Rollback() override;
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& measurement) override;
  // The same transaction.
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override;

 private:
  std::shared_ptr<model::DatabaseTransaction> inner_;
  Database* db_;
};

}  // namespace vantrel::internal::jsondb
