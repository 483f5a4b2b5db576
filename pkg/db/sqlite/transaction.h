// A store transaction: an entity transaction with the store's own four
// repositories. Those are not bound to the transaction: their statements
// run on the connection pool under the store lock as through the store, and
// Commit or Rollback ends only the entity transaction.
#pragma once

#include <memory>

#include "pkg/entity/tx.h"
#include "pkg/model/database.h"

namespace vantrel::sqlite {

class DatabaseTransaction final : public model::DatabaseTransaction {
 public:
  DatabaseTransaction(std::shared_ptr<entity::Tx> tx, std::shared_ptr<model::MeasurementRepository> measurementRepo,
                      std::shared_ptr<model::BaseTimeRepository> baseTimeRepo,
                      std::shared_ptr<model::SequenceRepository> sequenceRepo,
                      std::shared_ptr<model::ChunkRepository> chunkRepo);

  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& measurement) override;
  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& measurement) override;
  Error Commit() override;
  std::shared_ptr<model::MeasurementRepository> Measurement() override;
  Error Rollback() override;
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& measurement) override;
  // Always the entity layer's refusal of a transaction within a transaction.
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override;

 private:
  std::shared_ptr<entity::Tx> tx;
  std::shared_ptr<model::MeasurementRepository> measurementRepo;
  std::shared_ptr<model::BaseTimeRepository> baseTimeRepo;
  std::shared_ptr<model::SequenceRepository> sequenceRepo;
  std::shared_ptr<model::ChunkRepository> chunkRepo;
};

}  // namespace vantrel::sqlite
