// The record of one base_times row, its edges and its traits: the generic
// record core (record.h) does the work, this header names it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/config.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/record.h"

namespace vantrel::entity {

class Measurement;
class MeasurementQuery;
class BaseTimeUpdateOne;

struct BaseTimeEdges {
  std::shared_ptr<entity::Measurement> Measurement;  // the owner, once eager loading found it
  std::array<bool, 1> loadedTypes{};                 // the measurement edge was asked for

  Result<std::shared_ptr<entity::Measurement>> MeasurementOrErr() const {
    return OneEdgeOrErr(Measurement, loadedTypes[0], measurement::kLabel, basetime::kEdgeMeasurement);
  }
};

struct BaseTimeTraits;

class BaseTime : public RecordOps<BaseTime, BaseTimeTraits> {
 public:
  entity::config config;  // of the client, query or builder that produced the record
  int64_t ID = 0;
  int64_t Time = 0;  // Unix nanoseconds as the SQLite store writes them
  basetime::Type Type;
  bool Uploaded = false;
  BaseTimeEdges Edges;
  std::optional<Uuid> measurement_basetimes;  // the foreign key, when it was selected
  SelectValues selectValues;                  // selected columns that are no field

  // The owning measurement's query (query path).
  MeasurementQuery QueryMeasurement() const;
  // The update-one builder of this record (write path).
  BaseTimeUpdateOne Update();
};

class BaseTimeQuery;
class BaseTimeMutation;
class BaseTimeCreate;
class BaseTimeCreateBulk;
class BaseTimeUpdate;
class BaseTimeDelete;
class BaseTimeDeleteOne;
class BaseTimeSelect;
class BaseTimeGroupBy;
class BaseTimeClient;
struct MeasurementTraits;

struct BaseTimeTraits {
  using Record = BaseTime;
  using Edges = BaseTimeEdges;
  using Mutation = BaseTimeMutation;
  using Query = BaseTimeQuery;
  using Create = BaseTimeCreate;
  using CreateBulk = BaseTimeCreateBulk;
  using Update = BaseTimeUpdate;
  using UpdateOne = BaseTimeUpdateOne;
  using Delete = BaseTimeDelete;
  using DeleteOne = BaseTimeDeleteOne;
  using Select = BaseTimeSelect;
  using GroupBy = BaseTimeGroupBy;
  using Client = BaseTimeClient;
  // The traits of the entity at the other end of each edge, in the record's
  // edge order (measurement).
  using EdgeTargets = std::tuple<MeasurementTraits>;

  static const EntityDescriptor& Descriptor() { return basetime::Descriptor(); }
  static constexpr auto kMembers = std::make_tuple(&BaseTime::ID, &BaseTime::Time, &BaseTime::Type, &BaseTime::Uploaded,
                                                   &BaseTime::measurement_basetimes);
  static constexpr auto kEdgeMembers = std::make_tuple(&BaseTimeEdges::Measurement);
};

// Compiled once, in basetime_client.cpp.
VANTREL_ENTITY_RECORD_TEMPLATES(extern template, BaseTime);

}  // namespace vantrel::entity
