// The write-path names of base times: the typed change set, its options and
// the create, bulk, update, update-one, delete and delete-one builders, each
// a one-line forward into the generic core.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/basetime_record.h"
#include "pkg/entity/create.h"
#include "pkg/entity/delete.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/update.h"

namespace vantrel::entity {

// Holds the pending changes of a write, addressed by column name and edge name. The methods only
// fix the name and the C++ type, so a type used here has to agree with the value_index of that
// field in kFields: int64_t for time, Type for type, bool for uploaded.
class BaseTimeMutation final : public EntityMutation<BaseTimeTraits> {
 public:
  using EntityMutation::EntityMutation;

  void SetTime(int64_t t) { SetFieldValue(basetime::kFieldTime, t); }
  std::optional<int64_t> Time() const { return FieldAs<int64_t>(basetime::kFieldTime); }
  // Old values need a context and can fail, whereas Time() only looks at what this change set
  // holds.
  Result<int64_t> OldTime(const Context& ctx) { return OldAs<int64_t>(ctx, basetime::kFieldTime); }
  // The delta is signed and is read back with AddedTime, not Time. With times in Unix nanoseconds,
  // 1000000000 means one second later and -1000000000 one second earlier.
  void AddTime(int64_t d) { AddFieldValue(basetime::kFieldTime, d); }
  std::optional<int64_t> AddedTime() const { return AddedAs<int64_t>(basetime::kFieldTime); }
  void ResetTime() { ResetFieldValue(basetime::kFieldTime); }

  void SetType(basetime::Type t) { SetFieldValue(basetime::kFieldType, std::move(t)); }
  std::optional<basetime::Type> GetType() const { return FieldAs<basetime::Type>(basetime::kFieldType); }
  Result<basetime::Type> OldType(const Context& ctx) { return OldAs<basetime::Type>(ctx, basetime::kFieldType); }
  void ResetType() { ResetFieldValue(basetime::kFieldType); }

  void SetUploaded(bool b) { SetFieldValue(basetime::kFieldUploaded, b); }
  // An empty result is not the same as false: false is a pending value, empty means that none is
  // pending.
  std::optional<bool> Uploaded() const { return FieldAs<bool>(basetime::kFieldUploaded); }
  Result<bool> OldUploaded(const Context& ctx) { return OldAs<bool>(ctx, basetime::kFieldUploaded); }
  void ResetUploaded() { ResetFieldValue(basetime::kFieldUploaded); }

  void SetMeasurementID(Uuid id) { SetEdgeID(basetime::kEdgeMeasurement, id); }
  // Marks the edge as cleared, which MeasurementCleared reports, instead of giving it another id.
  void ClearMeasurement() { ClearEdgeFlag(basetime::kEdgeMeasurement); }
  bool MeasurementCleared() const { return EdgeCleared(basetime::kEdgeMeasurement); }
  std::optional<Uuid> MeasurementID() const { return EdgeIDAs<Uuid>(basetime::kEdgeMeasurement); }
  std::vector<Uuid> MeasurementIDs() const { return ValuesAs<Uuid>(AddedIDs(basetime::kEdgeMeasurement)); }
  void ResetMeasurement() { ResetEdgeState(basetime::kEdgeMeasurement); }
};

// Without options the change set starts from the configuration and the operation alone;
// withBaseTime or withBaseTimeID in the list ties it to an existing row.
std::shared_ptr<BaseTimeMutation> newBaseTimeMutation(
    entity::config c, Op op, const std::vector<MutationOption<BaseTimeMutation>>& options = {});
MutationOption<BaseTimeMutation> withBaseTime(std::shared_ptr<BaseTime> node);
MutationOption<BaseTimeMutation> withBaseTimeID(int64_t id);

// The descriptor holds no default for time or type and marks the measurement edge as required, so
// the caller has to supply all three; only uploaded has a default to fall back on.
class BaseTimeCreate final : public CreateBuilder<BaseTimeCreate, BaseTimeTraits> {
 public:
  using CreateBuilder::CreateBuilder;

  BaseTimeCreate& SetTime(int64_t t) { return Set(basetime::kFieldTime, t); }
  BaseTimeCreate& SetType(basetime::Type t) { return Set(basetime::kFieldType, std::move(t)); }
  BaseTimeCreate& SetUploaded(bool b) { return Set(basetime::kFieldUploaded, b); }
  // For callers that already hold an optional. A contained false is a value like any other and
  // differs from an empty optional.
  BaseTimeCreate& SetNillableUploaded(std::optional<bool> b) { return SetNillable(basetime::kFieldUploaded, b); }
  BaseTimeCreate& SetMeasurementID(Uuid id) { return SetEdgeID(basetime::kEdgeMeasurement, id); }
  // The pointer must not be null, as its ID is read at once. Only the id is passed on, so later
  // changes to the record have no effect on this builder.
  BaseTimeCreate& SetMeasurement(const std::shared_ptr<Measurement>& m) { return SetMeasurementID(m->ID); }
};

class BaseTimeCreateBulk final : public CreateBulkBuilder<BaseTimeCreateBulk, BaseTimeTraits> {
 public:
  using CreateBulkBuilder::CreateBulkBuilder;
};

// The setters of both base-time update builders.
template <class Base>
class BaseTimeUpdateSetters : public Base {
 public:
  using Base::Base;

  // The return type is deduced because it depends on Base, which lets one set of setters serve
  // both update builders. The this-> is needed because Base is a template parameter, so its
  // members are not found by plain name.
  auto& SetTime(int64_t t) { return this->Set(basetime::kFieldTime, t); }
  auto& SetNillableTime(std::optional<int64_t> t) { return this->SetNillable(basetime::kFieldTime, t); }
  // Hands over a delta instead of a new time, so the caller need not read the row first.
  auto& AddTime(int64_t d) { return this->Add(basetime::kFieldTime, d); }
  auto& SetType(basetime::Type t) { return this->Set(basetime::kFieldType, std::move(t)); }
  auto& SetNillableType(std::optional<basetime::Type> t) {
    return this->SetNillable(basetime::kFieldType, std::move(t));
  }
  auto& SetUploaded(bool b) { return this->Set(basetime::kFieldUploaded, b); }
  auto& SetNillableUploaded(std::optional<bool> b) { return this->SetNillable(basetime::kFieldUploaded, b); }
  auto& SetMeasurementID(Uuid id) { return this->SetEdgeID(basetime::kEdgeMeasurement, id); }
  // Needs a non-null pointer, as in the create builder, and likewise takes only the ID.
  auto& SetMeasurement(const std::shared_ptr<Measurement>& m) { return SetMeasurementID(m->ID); }
  // The create builder has no counterpart, since a new row has no earlier owner to detach.
  auto& ClearMeasurement() { return this->ClearEdge(basetime::kEdgeMeasurement); }
};

// Passes its own type to UpdateBuilder, so that the generic base can name the concrete builder.
class BaseTimeUpdate final : public BaseTimeUpdateSetters<UpdateBuilder<BaseTimeUpdate, BaseTimeTraits>> {
 public:
  using BaseTimeUpdateSetters::BaseTimeUpdateSetters;
};

// The same setters over the single-record base; BaseTime::Update() returns this builder for its
// own record.
class BaseTimeUpdateOne final : public BaseTimeUpdateSetters<UpdateOneBuilder<BaseTimeUpdateOne, BaseTimeTraits>> {
 public:
  using BaseTimeUpdateSetters::BaseTimeUpdateSetters;
};

class BaseTimeDelete final : public DeleteBuilder<BaseTimeDelete, BaseTimeTraits> {
 public:
  using DeleteBuilder::DeleteBuilder;
};

class BaseTimeDeleteOne final : public DeleteOneBuilder<BaseTimeDeleteOne, BaseTimeTraits> {
 public:
  using DeleteOneBuilder::DeleteOneBuilder;
};

// Compiled once, in basetime_client.cpp.
VANTREL_ENTITY_WRITE_TEMPLATES(extern template, BaseTime);

}  // namespace vantrel::entity
