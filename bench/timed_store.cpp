/*
 * Measures the span of chunk work by handing out chunk repositories that report to their
 * TimedStore. Find reports before it reads and Delete after it has deleted, so Window covers both
 * operations in full. The times are shared by all these repositories and guarded by one mutex.
 */
#include "bench/timed_store.h"

namespace vantrel::bench {

class TimedStore::TimedChunks final : public model::ChunkRepository {
 public:
  TimedChunks(std::shared_ptr<model::ChunkRepository> inner, TimedStore& owner)
      : inner_(std::move(inner)), owner_(owner) {}
  Error Delete(const Context& ctx, const Uuid& s, const std::vector<uint64_t>& ids) override {
    Error err = inner_->Delete(ctx, s, ids);
    // Runs whatever `err` holds, so a failed deletion also counts as a batch.
    owner_.deleted();
    return err;
  }
  Result<std::vector<schema::Chunk>> Find(const Context& ctx, const Uuid& s,
                                          const std::vector<uint64_t>& ids) override {
    owner_.reading();
    return inner_->Find(ctx, s, ids);
  }
  Result<std::vector<schema::ChunkAbstract>> List(const Context& ctx, const Uuid& s) override {
    return inner_->List(ctx, s);
  }
  Error Save(const Context& ctx, const Uuid& s, const schema::Chunk& c) override { return inner_->Save(ctx, s, c); }

 private:
  std::shared_ptr<model::ChunkRepository> inner_;
  // A plain reference, so the store must outlive the repositories it hands out.
  TimedStore& owner_;
};

std::shared_ptr<model::ChunkRepository> TimedStore::Chunk(const Uuid& m) {
  return std::make_shared<TimedChunks>(inner_->Chunk(m), *this);
}

Clock::duration TimedStore::Window() const {
  std::lock_guard lock(mu_);
  // Zero while nothing was read or deleted.
  return last_delete_ - first_read_;
}

void TimedStore::reading() {
  std::lock_guard lock(mu_);
  if (!started_) {
    started_ = true;
    first_read_ = Clock::now();
  }
}

void TimedStore::deleted() {
  ++batches_;
  std::lock_guard lock(mu_);
  last_delete_ = Clock::now();
}

}  // namespace vantrel::bench
