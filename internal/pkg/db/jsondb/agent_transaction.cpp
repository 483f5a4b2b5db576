/*
 * Passes base time, chunk, commit and rollback calls straight to the inner transaction.
 * Measurement and sequence repositories are wrapped in fresh adapters on each call, tied to the
 * same Database, so they share its locks and state files.
 */
#include "internal/pkg/db/jsondb/agent_transaction.h"

#include "internal/pkg/db/jsondb/meas_adapter.h"
#include "internal/pkg/db/jsondb/seq_adapter.h"

namespace vantrel::internal::jsondb {

std::shared_ptr<model::BaseTimeRepository> AgentTransaction::BaseTime(const Uuid& measurement) {
  return inner_->BaseTime(measurement);
}

std::shared_ptr<model::ChunkRepository> AgentTransaction::Chunk(const Uuid& measurement) {
  return inner_->Chunk(measurement);
}

Error AgentTransaction::Commit() { return inner_->Commit(); }

std::shared_ptr<model::MeasurementRepository> AgentTransaction::Measurement() {
  return std::make_shared<MeasAdapter>(inner_->Measurement(), db_);
}

Error AgentTransaction::Rollback() { return inner_->Rollback(); }

std::shared_ptr<model::SequenceRepository> AgentTransaction::Sequence(const Uuid& measurement) {
  return std::make_shared<SeqAdapter>(inner_->Sequence(measurement), db_);
}

Result<std::shared_ptr<model::DatabaseTransaction>> AgentTransaction::Tx(const Context&) {
  // Needs an object owned by a shared_ptr, as Database::Tx makes it; otherwise shared_from_this
  // throws.
  return shared_from_this();
}

}  // namespace vantrel::internal::jsondb
