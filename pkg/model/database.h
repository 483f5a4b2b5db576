// A store as the upload driver and engine see it. The measurement UUID given
// to BaseTime, Chunk, Sequence and Executer does not narrow what the returned
// repository reaches: base times are addressed by id, sequences by UUID,
// chunks by sequence UUID and id. One store is shared by many threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "pkg/model/repository.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::model {

// The same repositories inside a transaction.
// Kept for completeness; unused by the command.
class DatabaseTransaction {
 public:
  virtual ~DatabaseTransaction() = default;

  virtual std::shared_ptr<BaseTimeRepository> BaseTime(const Uuid& measurement) = 0;
  virtual std::shared_ptr<ChunkRepository> Chunk(const Uuid& measurement) = 0;
  virtual Error Commit() = 0;
  virtual std::shared_ptr<MeasurementRepository> Measurement() = 0;
  virtual Error Rollback() = 0;
  virtual std::shared_ptr<SequenceRepository> Sequence(const Uuid& measurement) = 0;
  virtual Result<std::shared_ptr<DatabaseTransaction>> Tx(const Context& ctx) = 0;
};

class Database {
 public:
  virtual ~Database() = default;

  virtual std::shared_ptr<BaseTimeRepository> BaseTime(const Uuid& measurement) = 0;
  virtual std::shared_ptr<ChunkRepository> Chunk(const Uuid& measurement) = 0;
  // Releases the store; called once after its last use.
  virtual Error Close() = 0;
  // Would trim the store to `size` bytes.
  // Kept for completeness; unused by the command.
  virtual Error DeleteToFitSize(const Context& ctx, int64_t size) = 0;
  // Kept for completeness; unused by the command.
  virtual std::shared_ptr<model::Executer> Executer(const Uuid& measurement) = 0;
  virtual std::shared_ptr<MeasurementRepository> Measurement() = 0;
  // Prepares the store; called once before any other call.
  virtual Error Open(const Context& ctx) = 0;
  virtual std::shared_ptr<SequenceRepository> Sequence(const Uuid& measurement) = 0;
  // The bytes the store occupies on disk.
  virtual Result<int64_t> Size() = 0;
  // The file in which the store keeps its own totals of `sequence`, for
  // naming it in errors; empty when it keeps none.
  virtual std::filesystem::path TotalsPath(const Uuid& sequence) const {
    (void)sequence;
    return {};
  }
  // Kept for completeness; unused by the command.
  virtual Result<std::shared_ptr<DatabaseTransaction>> Tx(const Context& ctx) = 0;
};

}  // namespace vantrel::model
