/*
 * Hands out the four repositories it was built with and passes Commit and Rollback straight to the
 * entity transaction, returning its errors unchanged. Its only state is these shared pointers, set
 * once at construction.
 */
#include "pkg/db/sqlite/transaction.h"

#include <utility>

#include "pkg/entity/client.h"

namespace vantrel::sqlite {

// The parameters have the same names as the members. Inside each initialiser's parentheses the
// name means the parameter, so each pointer is moved from the argument into its member.
DatabaseTransaction::DatabaseTransaction(std::shared_ptr<entity::Tx> tx,
                                         std::shared_ptr<model::MeasurementRepository> measurementRepo,
                                         std::shared_ptr<model::BaseTimeRepository> baseTimeRepo,
                                         std::shared_ptr<model::SequenceRepository> sequenceRepo,
                                         std::shared_ptr<model::ChunkRepository> chunkRepo)
    : tx(std::move(tx)),
      measurementRepo(std::move(measurementRepo)),
      baseTimeRepo(std::move(baseTimeRepo)),
      sequenceRepo(std::move(sequenceRepo)),
      chunkRepo(std::move(chunkRepo)) {}

// The measurement id is not used: every id gets the same repository, here as in Chunk and
// Sequence.
std::shared_ptr<model::BaseTimeRepository> DatabaseTransaction::BaseTime(const Uuid&) { return baseTimeRepo; }
std::shared_ptr<model::ChunkRepository> DatabaseTransaction::Chunk(const Uuid&) { return chunkRepo; }
Error DatabaseTransaction::Commit() { return tx->Commit(); }
std::shared_ptr<model::MeasurementRepository> DatabaseTransaction::Measurement() { return measurementRepo; }
Error DatabaseTransaction::Rollback() { return tx->Rollback(); }
std::shared_ptr<model::SequenceRepository> DatabaseTransaction::Sequence(const Uuid&) { return sequenceRepo; }

// Asks the client behind the current transaction for another one, so a refusal reaches the caller
// with the entity layer's own error.
Result<std::shared_ptr<model::DatabaseTransaction>> DatabaseTransaction::Tx(const Context& ctx) {
  Result<std::shared_ptr<entity::Tx>> nested = tx->Client()->Tx(ctx);
  if (!nested) return Fail(nested.error());
  return std::shared_ptr<model::DatabaseTransaction>(std::make_shared<DatabaseTransaction>(
      std::move(*nested), measurementRepo, baseTimeRepo, sequenceRepo, chunkRepo));
}

}  // namespace vantrel::sqlite
