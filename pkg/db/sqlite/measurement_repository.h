// The measurements of a SQLite store: each operation runs one entity-layer
// builder or query under the store lock and converts the records; errors of
// the entity layer and the driver come back unchanged.
#pragma once

#include <vector>

#include "pkg/db/sqlite/database.h"
#include "pkg/entity/measurement_client.h"
#include "pkg/model/repository.h"

namespace vantrel::sqlite {

class MeasurementRepository final : public model::MeasurementRepository {
 public:
  MeasurementRepository(entity::MeasurementClient measurement, StoreLock mu)
      : measurement(std::move(measurement)), mu(std::move(mu)) {}

  // The base times, sequences and chunks go with it (cascading keys).
  Error Delete(const Context& ctx, const Uuid& id) override;
  // Always with the base times; the sequences only when asked for.
  Result<schema::Measurement> Find(const Context& ctx, const Uuid& id, bool with_sequences) override;
  // With the flag: base times and sequences loaded, sorted by the first
  // loaded base time, earliest first. Without: as the query returns them.
  Result<std::vector<schema::Measurement>> List(const Context& ctx, bool with_base_times_and_sequences) override;
  // Id, edge, name, description, base-time type and the name-and-description
  // flag; the builder's defaults give the rest.
  Error Save(const Context& ctx, const schema::Measurement& m) override;
  Error Update(const Context& ctx, const Uuid& id, const schema::MeasurementUpdate& update) override;

 private:
  Result<std::vector<schema::Measurement>> listWithForeignTable(const Context& ctx);
  Result<std::vector<schema::Measurement>> listWithoutForeignTable(const Context& ctx);

  entity::MeasurementClient measurement;
  StoreLock mu;
};

}  // namespace vantrel::sqlite
