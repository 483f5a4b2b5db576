/*
 * Spreads the database interface over several stores by means of a table from measurement UUID to
 * an index in stores_. Open fills that table from the listing of each store, StoreOf looks a UUID
 * up in it, and the getters that take a measurement forward to the store found. The repository
 * from Measurement() uses the same lookup for single measurements and walks through the stores
 * itself to list them.
 */
#include "tests/support/multi_store.h"

#include <algorithm>

namespace vantrel::test {

class MultiStore::measurements final : public model::MeasurementRepository {
 public:
  explicit measurements(const MultiStore& owner) : owner_(owner) {}

  Error Delete(const Context& ctx, const Uuid& m) override { return repo(m)->Delete(ctx, m); }
  Result<schema::Measurement> Find(const Context& ctx, const Uuid& m, bool with_sequences) override {
    return repo(m)->Find(ctx, m, with_sequences);
  }
  Result<std::vector<schema::Measurement>> List(const Context& ctx, bool with_all) override {
    std::vector<schema::Measurement> all;
    for (const auto& store : owner_.stores_) {
      auto list = store->Measurement()->List(ctx, with_all);
      // One failing store fails the whole listing; what was gathered before it is dropped.
      if (!list) return list;
      for (auto& m : *list) all.push_back(std::move(m));
    }
    // Without with_all the list stays in the order of stores_.
    if (with_all) {
      auto first = [](const schema::Measurement& m) {
        // A measurement without base times sorts by the default Time value.
        return m.BaseTimes.empty() ? Time{} : m.BaseTimes.front().BaseTime;
      };
      // The sort is stable, so measurements with equal first base times keep the order of stores_.
      std::stable_sort(all.begin(), all.end(), [&](const schema::Measurement& a, const schema::Measurement& b) {
        return first(a).Before(first(b));
      });
    }
    return all;
  }
  Error Save(const Context& ctx, const schema::Measurement& m) override { return repo(m.UUID)->Save(ctx, m); }
  Error Update(const Context& ctx, const Uuid& m, const schema::MeasurementUpdate& update) override {
    return repo(m)->Update(ctx, m, update);
  }

 private:
  std::shared_ptr<model::MeasurementRepository> repo(const Uuid& m) const {
    return owner_.StoreOf(m).Measurement();
  }
  // The repository keeps only a reference, so it must not outlive the MultiStore that made it.
  const MultiStore& owner_;
};

MultiStore::MultiStore(std::vector<std::shared_ptr<model::Database>> stores) : stores_(std::move(stores)) {}

Error MultiStore::Open(const Context& ctx) {
  for (size_t i = 0; i < stores_.size(); ++i) {
    auto list = stores_[i]->Measurement()->List(ctx, false);
    if (!list) return list.error();
    // If two stores list the same UUID, the later one takes over the entry.
    for (const auto& m : *list) owner_[m.UUID] = i;
  }
  return {};
}

model::Database& MultiStore::StoreOf(const Uuid& measurement) const {
  auto it = owner_.find(measurement);
  // Falling back to index 0 needs at least one store. A measurement saved under a UUID that Open
  // did not see goes there too.
  return *stores_[it == owner_.end() ? 0 : it->second];
}

std::shared_ptr<model::BaseTimeRepository> MultiStore::BaseTime(const Uuid& m) { return StoreOf(m).BaseTime(m); }
std::shared_ptr<model::ChunkRepository> MultiStore::Chunk(const Uuid& m) { return StoreOf(m).Chunk(m); }
std::shared_ptr<model::SequenceRepository> MultiStore::Sequence(const Uuid& m) { return StoreOf(m).Sequence(m); }
std::shared_ptr<model::Executer> MultiStore::Executer(const Uuid& m) { return StoreOf(m).Executer(m); }
std::shared_ptr<model::MeasurementRepository> MultiStore::Measurement() {
  return std::make_shared<measurements>(*this);
}

Error MultiStore::Close() {
  Error first;
  for (const auto& store : stores_) {
    Error err = store->Close();
    // A failure does not end the loop: the remaining stores are still closed, and the first error
    // is the one returned.
    if (err && !first) first = err;
  }
  return first;
}

Error MultiStore::DeleteToFitSize(const Context&, int64_t) {
  return Error::New("multi store: deleting to fit a size is not supported");
}

Result<int64_t> MultiStore::Size() {
  int64_t total = 0;
  for (const auto& store : stores_) {
    auto size = store->Size();
    if (!size) return size;
    total += *size;
  }
  return total;
}

Result<std::shared_ptr<model::DatabaseTransaction>> MultiStore::Tx(const Context&) {
  return Fail(Error::New("multi store: transactions are not supported"));
}

}  // namespace vantrel::test
