// The sequences of a JSON-file store: one directory per sequence, named by
// its UUID, holding "sequence.json" with the two counts; every operation runs
// under that sequence's lock. Upload method and chunk totals are not kept
// here.
// Kept for completeness; unused by the command.
#pragma once

#include "pkg/model/repository.h"

namespace vantrel::jsondb {

class Database;

class SequenceRepository final : public model::SequenceRepository {
 public:
  explicit SequenceRepository(Database* db) : db_(db) {}

  // Removes the sequence directory with everything in it.
  Error Delete(const Context& ctx, const Uuid& sequence) override;
  Result<schema::Sequence> Find(const Context& ctx, const Uuid& sequence) override;
  Error Save(const Context& ctx, const Uuid& measurement, const schema::Sequence& sequence) override;
  // Writes TotalDataPoints and ExpectedFinalSequenceNumber; the other
  // fields are ignored.
  Error Update(const Context& ctx, const Uuid& sequence,
               const schema::SequenceUpdate& update) override;

 private:
  Database* db_;
};

}  // namespace vantrel::jsondb
