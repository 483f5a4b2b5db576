// A store wrapper that notes when chunk work starts and ends: the first
// chunk read (the first batch being prepared) and the last chunk deletion
// (the last batch confirmed by the server). Everything else goes to the
// wrapped store unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pkg/model/database.h"
#include "platform/context.h"

namespace vantrel::bench {

class TimedStore final : public model::Database {
 public:
  explicit TimedStore(std::shared_ptr<model::Database> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& m) override;
  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& m) override { return inner_->BaseTime(m); }
  Error Close() override { return inner_->Close(); }
  Error DeleteToFitSize(const Context& ctx, int64_t size) override { return inner_->DeleteToFitSize(ctx, size); }
  std::shared_ptr<model::Executer> Executer(const Uuid& m) override { return inner_->Executer(m); }
  std::shared_ptr<model::MeasurementRepository> Measurement() override { return inner_->Measurement(); }
  Error Open(const Context& ctx) override { return inner_->Open(ctx); }
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& m) override { return inner_->Sequence(m); }
  Result<int64_t> Size() override { return inner_->Size(); }
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override { return inner_->Tx(ctx); }

  // From the first chunk read to the last chunk deletion.
  Clock::duration Window() const;
  // Chunk deletions, one per confirmed batch.
  uint64_t Batches() const { return batches_.load(); }

 private:
  class TimedChunks;

  void reading();
  void deleted();

  std::shared_ptr<model::Database> inner_;
  mutable std::mutex mu_;  // guards the three below
  bool started_ = false;
  Clock::time_point first_read_{};
  Clock::time_point last_delete_{};
  std::atomic<uint64_t> batches_{0};
};

}  // namespace vantrel::bench
