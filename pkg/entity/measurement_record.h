// The record of one measurements row, its edges and its traits: the generic
// record core (record.h) does the work, this header names it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/config.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/record.h"
#include "pkg/entity/sequence/sequence.h"

namespace vantrel::entity {

class BaseTime;
class Sequence;
class BaseTimeQuery;
class SequenceQuery;
class MeasurementUpdateOne;

struct MeasurementEdges {
  std::vector<std::shared_ptr<entity::BaseTime>> Basetimes;
  std::vector<std::shared_ptr<entity::Sequence>> Sequences;
  std::array<bool, 2> loadedTypes{};  // basetimes, sequences

  Result<std::vector<std::shared_ptr<entity::BaseTime>>> BasetimesOrErr() const {
    return ManyEdgeOrErr(Basetimes, loadedTypes[0], measurement::kEdgeBasetimes);
  }
  Result<std::vector<std::shared_ptr<entity::Sequence>>> SequencesOrErr() const {
    return ManyEdgeOrErr(Sequences, loadedTypes[1], measurement::kEdgeSequences);
  }
};

struct MeasurementTraits;

class Measurement : public RecordOps<Measurement, MeasurementTraits> {
 public:
  entity::config config;
  Uuid ID;
  Uuid EdgeUUID;
  std::string Name;         // empty for NULL
  std::string Description;  // empty for NULL
  std::string Tag;          // empty for NULL
  measurement::BaseTimeType BaseTimeType;
  bool Ended = false;
  measurement::CollectionState CollectionState;  // empty for NULL
  bool IDUploaded = false;
  bool NameAndDescriptionUploaded = false;  // column base_time_type_uploaded
  bool EndedUploaded = false;
  bool TagUploaded = false;
  bool CompletedUploaded = false;
  measurement::Validation Validation;
  MeasurementEdges Edges;
  SelectValues selectValues;

  // The edge queries (query path).
  BaseTimeQuery QueryBasetimes() const;
  SequenceQuery QuerySequences() const;
  // The update-one builder of this record (write path).
  MeasurementUpdateOne Update();
};

class MeasurementQuery;
class MeasurementMutation;
class MeasurementCreate;
class MeasurementCreateBulk;
class MeasurementUpdate;
class MeasurementDelete;
class MeasurementDeleteOne;
class MeasurementSelect;
class MeasurementGroupBy;
class MeasurementClient;
struct BaseTimeTraits;
struct SequenceTraits;

struct MeasurementTraits {
  using Record = entity::Measurement;
  using Edges = MeasurementEdges;
  using Mutation = MeasurementMutation;
  using Query = MeasurementQuery;
  using Create = MeasurementCreate;
  using CreateBulk = MeasurementCreateBulk;
  using Update = MeasurementUpdate;
  using UpdateOne = MeasurementUpdateOne;
  using Delete = MeasurementDelete;
  using DeleteOne = MeasurementDeleteOne;
  using Select = MeasurementSelect;
  using GroupBy = MeasurementGroupBy;
  using Client = MeasurementClient;
  // The traits of the entity at the other end of each edge, in the record's
  // edge order (basetimes, sequences).
  using EdgeTargets = std::tuple<BaseTimeTraits, SequenceTraits>;

  static const EntityDescriptor& Descriptor() { return measurement::Descriptor(); }
  static constexpr auto kMembers = std::make_tuple(
      &entity::Measurement::ID, &entity::Measurement::EdgeUUID, &entity::Measurement::Name,
      &entity::Measurement::Description, &entity::Measurement::Tag, &entity::Measurement::BaseTimeType,
      &entity::Measurement::Ended, &entity::Measurement::CollectionState, &entity::Measurement::IDUploaded,
      &entity::Measurement::NameAndDescriptionUploaded, &entity::Measurement::EndedUploaded,
      &entity::Measurement::TagUploaded, &entity::Measurement::CompletedUploaded, &entity::Measurement::Validation);
  static constexpr auto kEdgeMembers = std::make_tuple(&MeasurementEdges::Basetimes, &MeasurementEdges::Sequences);
};

// Compiled once, in measurement_client.cpp.
VANTREL_ENTITY_RECORD_TEMPLATES(extern template, Measurement);

}  // namespace vantrel::entity
