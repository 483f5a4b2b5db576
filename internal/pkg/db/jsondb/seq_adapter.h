// The sequence repository of the state-file adapter: counts in the inner
// store's "sequence.json", upload method and chunk totals in the sequence's
// ".kestrad-seq-state.json".
// Kept for completeness; unused by the command.
#pragma once

#include <memory>

#include "pkg/model/repository.h"

namespace vantrel::internal::jsondb {

class Database;

class SeqAdapter final : public model::SequenceRepository {
 public:
  SeqAdapter(std::shared_ptr<model::SequenceRepository> inner, Database* db)
      : inner_(std::move(inner)), db_(db) {}

  // The inner Delete, which removes the directory with the state file.
  Error Delete(const Context& ctx, const Uuid& sequence) override;
  Result<schema::Sequence> Find(const Context& ctx, const Uuid& sequence) override;
  // The inner Save, then a state file with the record's upload method and
  // both totals 0.
  Error Save(const Context& ctx, const Uuid& measurement, const schema::Sequence& sequence) override;
  Error Update(const Context& ctx, const Uuid& sequence,
               const schema::SequenceUpdate& update) override;

 private:
  std::shared_ptr<model::SequenceRepository> inner_;
  Database* db_;
};

}  // namespace vantrel::internal::jsondb
