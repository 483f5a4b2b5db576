// A store over several stores of one measurement each (such as JSON-file
// stores), so that tests and benchmarks can hand the upload engine many
// measurements at once, as a store with many measurements does. Listing
// merges the measurements of every store, oldest first base time first;
// every other call goes to the store that holds the measurement. The stores
// bring their own locks.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "pkg/model/database.h"
#include "platform/uuid.h"

namespace vantrel::test {

class MultiStore final : public model::Database {
 public:
  // The stores must be open; each measurement must live in one store only.
  explicit MultiStore(std::vector<std::shared_ptr<model::Database>> stores);

  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& measurement) override;
  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& measurement) override;
  Error Close() override;
  Error DeleteToFitSize(const Context& ctx, int64_t size) override;
  std::shared_ptr<model::Executer> Executer(const Uuid& measurement) override;
  std::shared_ptr<model::MeasurementRepository> Measurement() override;
  Error Open(const Context& ctx) override;  // builds the routing table
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& measurement) override;
  Result<int64_t> Size() override;
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override;

  // The store that holds `measurement` (the first store when none does).
  model::Database& StoreOf(const Uuid& measurement) const;

 private:
  class measurements;

  std::vector<std::shared_ptr<model::Database>> stores_;
  std::unordered_map<Uuid, size_t> owner_;  // written by Open only, before any other call
};

}  // namespace vantrel::test
