// The measurement repository of the state-file adapter: the inner store's
// measurement with ".kestrad-state.json" (and, with sequences, each
// ".kestrad-seq-state.json") merged in; updates of the daemon's fields go to
// the state file.
#pragma once

#include <memory>
#include <vector>

#include "pkg/model/repository.h"

namespace vantrel::internal::jsondb {

class Database;

class MeasAdapter final : public model::MeasurementRepository {
 public:
  MeasAdapter(std::shared_ptr<model::MeasurementRepository> inner, Database* db)
      : inner_(std::move(inner)), db_(db) {}

  // The inner Delete only; the state file stays.
  Error Delete(const Context& ctx, const Uuid& measurement) override;
  Result<schema::Measurement> Find(const Context& ctx, const Uuid& measurement,
                                   bool with_sequences) override;
  Result<std::vector<schema::Measurement>> List(const Context& ctx,
                                                bool with_base_times_and_sequences) override;
  // The inner Save, then a fresh state file with the record's name,
  // description and tag.
  Error Save(const Context& ctx, const schema::Measurement& measurement) override;
  // BaseTimeType goes to the inner store, every other field to the state
  // file, which is created when missing.
  Error Update(const Context& ctx, const Uuid& measurement,
               const schema::MeasurementUpdate& update) override;

 private:
  // Copies the state file into `m`; a missing file gives the defaults, an
  // unreadable one a warning and what could be read.
  void MergeKestradState(schema::Measurement& m);
  // Copies each sequence's state into it; a sequence whose state cannot be
  // read is held.
  void MergeSeqStates(const Context& ctx, schema::Measurement& m);

  std::shared_ptr<model::MeasurementRepository> inner_;
  Database* db_;
};

}  // namespace vantrel::internal::jsondb
