/*
 * Forwards each repository request straight to the Database, so work done through the transaction
 * is the same as work done without one. The Database is held by plain pointer and must outlive it.
 */
#include "pkg/db/jsondb/transaction.h"

#include "pkg/db/jsondb/database.h"

namespace vantrel::jsondb {

std::shared_ptr<model::BaseTimeRepository> NoopTransaction::BaseTime(const Uuid& measurement) {
  return db_->BaseTime(measurement);
}

std::shared_ptr<model::ChunkRepository> NoopTransaction::Chunk(const Uuid& measurement) {
  return db_->Chunk(measurement);
}

Error NoopTransaction::Commit() { return {}; }

std::shared_ptr<model::MeasurementRepository> NoopTransaction::Measurement() {
  return db_->Measurement();
}

Error NoopTransaction::Rollback() { return {}; }

std::shared_ptr<model::SequenceRepository> NoopTransaction::Sequence(const Uuid& measurement) {
  return db_->Sequence(measurement);
}

// shared_from_this needs an object already owned by a shared_ptr; on any other it throws.
Result<std::shared_ptr<model::DatabaseTransaction>> NoopTransaction::Tx(const Context&) {
  return shared_from_this();
}

}  // namespace vantrel::jsondb
