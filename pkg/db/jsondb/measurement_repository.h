// The measurement of a JSON-file store: its identity, base-time type and base
// times live in "measurement.json"; the store holds exactly one, so the UUID
// given to Find, Update and Delete is not compared with anything.
#pragma once

#include <vector>

#include "pkg/model/repository.h"

namespace vantrel::jsondb {

class Database;

class MeasurementRepository final : public model::MeasurementRepository {
 public:
  explicit MeasurementRepository(Database* db) : db_(db) {}

  // Removes "measurement.json"; sequence directories and chunk files stay.
  Error Delete(const Context& ctx, const Uuid& measurement) override;
  // Name, description, tag, state and flags are left empty: the store does
  // not keep them.
  Result<schema::Measurement> Find(const Context& ctx, const Uuid& measurement,
                                   bool with_sequences) override;
  // The one measurement, or none when "measurement.json" is missing.
  Result<std::vector<schema::Measurement>> List(const Context& ctx,
                                                bool with_base_times_and_sequences) override;
  Error Save(const Context& ctx, const schema::Measurement& measurement) override;
  // Writes only BaseTimeType; the file is rewritten in any case.
  Error Update(const Context& ctx, const Uuid& measurement,
               const schema::MeasurementUpdate& update) override;

 private:
  // The sequences of the store's directories, in ascending name order.
  // The caller holds the measurement lock.
  Result<std::vector<schema::Sequence>> LoadSequences();

  Database* db_;
};

}  // namespace vantrel::jsondb
