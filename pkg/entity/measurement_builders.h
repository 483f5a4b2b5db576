// The write-path names of measurements: the typed change set, its options and
// the create, bulk, update, update-one, delete and delete-one builders, each
// a one-line forward into the generic core.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/entity/basetime_record.h"
#include "pkg/entity/create.h"
#include "pkg/entity/delete.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/sequence_record.h"
#include "pkg/entity/update.h"

namespace vantrel::entity {

// Typed names over the string-keyed change set. Each field has a setter, a getter, an Old reader
// and a Reset; the four nullable fields (name, description, tag, collection_state) add a Clear and
// a Cleared test. The methods keep no state of their own. withHooks finds this type by
// dynamic_cast and may assign one change set to another, so a member added here must be copyable
// and make sense when copied.
class MeasurementMutation final : public EntityMutation<MeasurementTraits> {
 public:
  using EntityMutation::EntityMutation;

  // The id is kept apart from the fields, so it goes through SetIDValue and not through
  // SetFieldValue with a column name.
  void SetID(Uuid id) { SetIDValue(id); }

  // The descriptor marks edge_uuid immutable, and neither update builder offers a setter for it;
  // the create builder does.
  void SetEdgeUUID(Uuid v) { SetFieldValue(measurement::kFieldEdgeUUID, v); }
  // The type argument has to agree with the value type that the descriptor gives the field, here
  // Uuid. The same holds for every getter and Old reader below.
  std::optional<Uuid> EdgeUUID() const { return FieldAs<Uuid>(measurement::kFieldEdgeUUID); }
  // Takes a context because the old value may have to be read from the database. With
  // withMeasurementID the first Old call loads the row and later ones reuse that result, a failure
  // included; if that first call comes after the change set ran, it fails. With withMeasurement
  // the given record answers and nothing is read.
  Result<Uuid> OldEdgeUUID(const Context& ctx) { return OldAs<Uuid>(ctx, measurement::kFieldEdgeUUID); }
  void ResetEdgeUUID() { ResetFieldValue(measurement::kFieldEdgeUUID); }

  void SetName(std::string v) { SetFieldValue(measurement::kFieldName, std::move(v)); }
  std::optional<std::string> Name() const { return FieldAs<std::string>(measurement::kFieldName); }
  Result<std::string> OldName(const Context& ctx) { return OldAs<std::string>(ctx, measurement::kFieldName); }
  // Clearing and resetting are separate operations of the change set: NameCleared reports on
  // ClearName, while ResetName goes through ResetFieldValue.
  void ClearName() { ClearFieldValue(measurement::kFieldName); }
  bool NameCleared() const { return FieldValueCleared(measurement::kFieldName); }
  void ResetName() { ResetFieldValue(measurement::kFieldName); }

  // Returns nothing, so a text that breaks the length rule cannot be reported here; the rule sits
  // in the descriptor's validator for this field.
  void SetDescription(std::string v) { SetFieldValue(measurement::kFieldDescription, std::move(v)); }
  std::optional<std::string> Description() const { return FieldAs<std::string>(measurement::kFieldDescription); }
  Result<std::string> OldDescription(const Context& ctx) {
    return OldAs<std::string>(ctx, measurement::kFieldDescription);
  }
  void ClearDescription() { ClearFieldValue(measurement::kFieldDescription); }
  bool DescriptionCleared() const { return FieldValueCleared(measurement::kFieldDescription); }
  void ResetDescription() { ResetFieldValue(measurement::kFieldDescription); }

  void SetTag(std::string v) { SetFieldValue(measurement::kFieldTag, std::move(v)); }
  std::optional<std::string> Tag() const { return FieldAs<std::string>(measurement::kFieldTag); }
  Result<std::string> OldTag(const Context& ctx) { return OldAs<std::string>(ctx, measurement::kFieldTag); }
  void ClearTag() { ClearFieldValue(measurement::kFieldTag); }
  bool TagCleared() const { return FieldValueCleared(measurement::kFieldTag); }
  void ResetTag() { ResetFieldValue(measurement::kFieldTag); }

  // The enum type can hold any text, so having a BaseTimeType does not prove that its value is in
  // the set. BaseTimeTypeValidator decides that.
  void SetBaseTimeType(measurement::BaseTimeType v) { SetFieldValue(measurement::kFieldBaseTimeType, std::move(v)); }
  // The return type needs its namespace: inside this class the plain name BaseTimeType means this
  // method. CollectionState and Validation are written out for the same reason.
  std::optional<measurement::BaseTimeType> BaseTimeType() const {
    return FieldAs<measurement::BaseTimeType>(measurement::kFieldBaseTimeType);
  }
  Result<measurement::BaseTimeType> OldBaseTimeType(const Context& ctx) {
    return OldAs<measurement::BaseTimeType>(ctx, measurement::kFieldBaseTimeType);
  }
  void ResetBaseTimeType() { ResetFieldValue(measurement::kFieldBaseTimeType); }

  void SetEnded(bool v) { SetFieldValue(measurement::kFieldEnded, v); }
  // Test presence and value separately. After SetEnded(false) the optional holds false, so `if
  // (m.Ended())` is true while `*m.Ended()` is false. This applies to all the flag getters.
  std::optional<bool> Ended() const { return FieldAs<bool>(measurement::kFieldEnded); }
  Result<bool> OldEnded(const Context& ctx) { return OldAs<bool>(ctx, measurement::kFieldEnded); }
  void ResetEnded() { ResetFieldValue(measurement::kFieldEnded); }

  void SetCollectionState(measurement::CollectionState v) {
    SetFieldValue(measurement::kFieldCollectionState, std::move(v));
  }
  std::optional<measurement::CollectionState> CollectionState() const {
    return FieldAs<measurement::CollectionState>(measurement::kFieldCollectionState);
  }
  Result<measurement::CollectionState> OldCollectionState(const Context& ctx) {
    return OldAs<measurement::CollectionState>(ctx, measurement::kFieldCollectionState);
  }
  // Of the three enum fields this is the one with a Clear, since base_time_type and validation are
  // not nullable.
  void ClearCollectionState() { ClearFieldValue(measurement::kFieldCollectionState); }
  bool CollectionStateCleared() const { return FieldValueCleared(measurement::kFieldCollectionState); }
  void ResetCollectionState() { ResetFieldValue(measurement::kFieldCollectionState); }

  void SetIDUploaded(bool v) { SetFieldValue(measurement::kFieldIDUploaded, v); }
  std::optional<bool> IDUploaded() const { return FieldAs<bool>(measurement::kFieldIDUploaded); }
  Result<bool> OldIDUploaded(const Context& ctx) { return OldAs<bool>(ctx, measurement::kFieldIDUploaded); }
  void ResetIDUploaded() { ResetFieldValue(measurement::kFieldIDUploaded); }

  // The key is the storage column, base_time_type_uploaded, which differs from the method's name.
  // Code that looks the field up by text in a change set needs the column's spelling.
  void SetNameAndDescriptionUploaded(bool v) { SetFieldValue(measurement::kFieldNameAndDescriptionUploaded, v); }
  std::optional<bool> NameAndDescriptionUploaded() const {
    return FieldAs<bool>(measurement::kFieldNameAndDescriptionUploaded);
  }
  Result<bool> OldNameAndDescriptionUploaded(const Context& ctx) {
    return OldAs<bool>(ctx, measurement::kFieldNameAndDescriptionUploaded);
  }
  void ResetNameAndDescriptionUploaded() { ResetFieldValue(measurement::kFieldNameAndDescriptionUploaded); }

  void SetEndedUploaded(bool v) { SetFieldValue(measurement::kFieldEndedUploaded, v); }
  std::optional<bool> EndedUploaded() const { return FieldAs<bool>(measurement::kFieldEndedUploaded); }
  Result<bool> OldEndedUploaded(const Context& ctx) { return OldAs<bool>(ctx, measurement::kFieldEndedUploaded); }
  void ResetEndedUploaded() { ResetFieldValue(measurement::kFieldEndedUploaded); }

  void SetTagUploaded(bool v) { SetFieldValue(measurement::kFieldTagUploaded, v); }
  std::optional<bool> TagUploaded() const { return FieldAs<bool>(measurement::kFieldTagUploaded); }
  Result<bool> OldTagUploaded(const Context& ctx) { return OldAs<bool>(ctx, measurement::kFieldTagUploaded); }
  void ResetTagUploaded() { ResetFieldValue(measurement::kFieldTagUploaded); }

  void SetCompletedUploaded(bool v) { SetFieldValue(measurement::kFieldCompletedUploaded, v); }
  std::optional<bool> CompletedUploaded() const { return FieldAs<bool>(measurement::kFieldCompletedUploaded); }
  Result<bool> OldCompletedUploaded(const Context& ctx) {
    return OldAs<bool>(ctx, measurement::kFieldCompletedUploaded);
  }
  void ResetCompletedUploaded() { ResetFieldValue(measurement::kFieldCompletedUploaded); }

  // When no value is given, the descriptor supplies DefaultValidation, "VALID", as the field's
  // default.
  void SetValidation(measurement::Validation v) { SetFieldValue(measurement::kFieldValidation, std::move(v)); }
  std::optional<measurement::Validation> Validation() const {
    return FieldAs<measurement::Validation>(measurement::kFieldValidation);
  }
  Result<measurement::Validation> OldValidation(const Context& ctx) {
    return OldAs<measurement::Validation>(ctx, measurement::kFieldValidation);
  }
  void ResetValidation() { ResetFieldValue(measurement::kFieldValidation); }

  // The generic edge methods take Values, so the range constructor converts id by id: {3, 7}
  // becomes two Values that each hold an int64_t. An empty list gives an empty vector.
  void AddBasetimeIDs(const std::vector<int64_t>& ids) {
    AddEdgeIDs(measurement::kEdgeBasetimes, std::vector<Value>(ids.begin(), ids.end()));
  }
  void RemoveBasetimeIDs(const std::vector<int64_t>& ids) {
    RemoveEdgeIDs(measurement::kEdgeBasetimes, std::vector<Value>(ids.begin(), ids.end()));
  }
  // Acts on the edge as a whole and takes no ids, unlike RemoveBasetimeIDs, which names the rows
  // to unlink. BasetimesCleared reports this flag, not the removed ids.
  void ClearBasetimes() { ClearEdgeFlag(measurement::kEdgeBasetimes); }
  bool BasetimesCleared() const { return EdgeCleared(measurement::kEdgeBasetimes); }
  // Gives the ids this change set adds, not the base times already linked to the row. An empty
  // result therefore does not mean that the measurement has none.
  std::vector<int64_t> BasetimesIDs() const { return ValuesAs<int64_t>(AddedIDs(measurement::kEdgeBasetimes)); }
  std::vector<int64_t> RemovedBasetimesIDs() const {
    return ValuesAs<int64_t>(RemovedIDs(measurement::kEdgeBasetimes));
  }
  void ResetBasetimes() { ResetEdgeState(measurement::kEdgeBasetimes); }

  // Sequences are keyed by Uuid, so these methods mirror the base-time ones with another id type;
  // an int64_t list does not compile here.
  void AddSequenceIDs(const std::vector<Uuid>& ids) {
    AddEdgeIDs(measurement::kEdgeSequences, std::vector<Value>(ids.begin(), ids.end()));
  }
  void RemoveSequenceIDs(const std::vector<Uuid>& ids) {
    RemoveEdgeIDs(measurement::kEdgeSequences, std::vector<Value>(ids.begin(), ids.end()));
  }
  void ClearSequences() { ClearEdgeFlag(measurement::kEdgeSequences); }
  bool SequencesCleared() const { return EdgeCleared(measurement::kEdgeSequences); }
  std::vector<Uuid> SequencesIDs() const { return ValuesAs<Uuid>(AddedIDs(measurement::kEdgeSequences)); }
  // Removed and added ids are read from separate lists, so a hook that wants the whole change to
  // the edge has to ask for both, and for SequencesCleared.
  std::vector<Uuid> RemovedSequencesIDs() const { return ValuesAs<Uuid>(RemovedIDs(measurement::kEdgeSequences)); }
  void ResetSequences() { ResetEdgeState(measurement::kEdgeSequences); }
};

// The options run after construction and in list order, so an option can rely on the configuration
// and kind already being in place. An empty list gives a change set without a bound id or
// old-value loader.
std::shared_ptr<MeasurementMutation> newMeasurementMutation(
    entity::config c, Op op, const std::vector<MutationOption<MeasurementMutation>>& options = {});
// `node` must not be null: its id is read through the pointer at each use, not copied now, so a
// later change of the record's id shows in the change set. The option shares ownership and keeps
// the record alive.
MutationOption<MeasurementMutation> withMeasurement(std::shared_ptr<Measurement> node);
// Copies the id and reads nothing yet; the row is fetched when an old value is first asked for.
// That read uses the change set's own client, so inside a transaction it sees the transaction's
// state.
MutationOption<MeasurementMutation> withMeasurementID(Uuid id);

// Passes itself to the base as a template argument, so that the inherited setters can return
// MeasurementCreate& and calls chain. Three fields have neither a default nor an optional mark in
// the descriptor, and so no SetNillable form: edge_uuid, base_time_type and
// name_and_description_uploaded. A create has to set them explicitly.
class MeasurementCreate final : public CreateBuilder<MeasurementCreate, MeasurementTraits> {
 public:
  using CreateBuilder::CreateBuilder;

  // The qualifier is needed: this method hides the base's SetID, and an unqualified call would
  // recurse without end.
  MeasurementCreate& SetID(Uuid id) { return CreateBuilder::SetID(id); }
  MeasurementCreate& SetEdgeUUID(Uuid v) { return Set(measurement::kFieldEdgeUUID, v); }
  MeasurementCreate& SetName(std::string v) { return Set(measurement::kFieldName, std::move(v)); }
  // The SetNillable forms take a value that may be absent, so a caller can pass an optional
  // straight on without testing it first.
  MeasurementCreate& SetNillableName(std::optional<std::string> v) {
    return SetNillable(measurement::kFieldName, std::move(v));
  }
  MeasurementCreate& SetDescription(std::string v) { return Set(measurement::kFieldDescription, std::move(v)); }
  MeasurementCreate& SetNillableDescription(std::optional<std::string> v) {
    return SetNillable(measurement::kFieldDescription, std::move(v));
  }
  MeasurementCreate& SetTag(std::string v) { return Set(measurement::kFieldTag, std::move(v)); }
  MeasurementCreate& SetNillableTag(std::optional<std::string> v) {
    return SetNillable(measurement::kFieldTag, std::move(v));
  }
  MeasurementCreate& SetBaseTimeType(measurement::BaseTimeType v) {
    return Set(measurement::kFieldBaseTimeType, std::move(v));
  }
  MeasurementCreate& SetEnded(bool v) { return Set(measurement::kFieldEnded, v); }
  // An optional that holds false is a given value and not an absent one; pass std::nullopt to say
  // that nothing was given.
  MeasurementCreate& SetNillableEnded(std::optional<bool> v) { return SetNillable(measurement::kFieldEnded, v); }
  MeasurementCreate& SetCollectionState(measurement::CollectionState v) {
    return Set(measurement::kFieldCollectionState, std::move(v));
  }
  MeasurementCreate& SetNillableCollectionState(std::optional<measurement::CollectionState> v) {
    return SetNillable(measurement::kFieldCollectionState, std::move(v));
  }
  MeasurementCreate& SetIDUploaded(bool v) { return Set(measurement::kFieldIDUploaded, v); }
  MeasurementCreate& SetNillableIDUploaded(std::optional<bool> v) {
    return SetNillable(measurement::kFieldIDUploaded, v);
  }
  MeasurementCreate& SetNameAndDescriptionUploaded(bool v) {
    return Set(measurement::kFieldNameAndDescriptionUploaded, v);
  }
  MeasurementCreate& SetEndedUploaded(bool v) { return Set(measurement::kFieldEndedUploaded, v); }
  MeasurementCreate& SetNillableEndedUploaded(std::optional<bool> v) {
    return SetNillable(measurement::kFieldEndedUploaded, v);
  }
  MeasurementCreate& SetTagUploaded(bool v) { return Set(measurement::kFieldTagUploaded, v); }
  MeasurementCreate& SetNillableTagUploaded(std::optional<bool> v) {
    return SetNillable(measurement::kFieldTagUploaded, v);
  }
  MeasurementCreate& SetCompletedUploaded(bool v) { return Set(measurement::kFieldCompletedUploaded, v); }
  MeasurementCreate& SetNillableCompletedUploaded(std::optional<bool> v) {
    return SetNillable(measurement::kFieldCompletedUploaded, v);
  }
  MeasurementCreate& SetValidation(measurement::Validation v) {
    return Set(measurement::kFieldValidation, std::move(v));
  }
  // Available on create because validation has a default to fall back on.
  MeasurementCreate& SetNillableValidation(std::optional<measurement::Validation> v) {
    return SetNillable(measurement::kFieldValidation, std::move(v));
  }
  // Unlike the change set's method of this name, this one hands the typed list on as it is and
  // leaves the conversion to Values to the builder base.
  MeasurementCreate& AddBasetimeIDs(const std::vector<int64_t>& ids) {
    return AddEdgeIDs(measurement::kEdgeBasetimes, ids);
  }
  // A convenience for callers that hold records; the edge itself is still described by ids, as in
  // AddBasetimeIDs.
  MeasurementCreate& AddBasetimes(const std::vector<std::shared_ptr<BaseTime>>& bs) {
    return AddEdgeRecords(measurement::kEdgeBasetimes, bs);
  }
  MeasurementCreate& AddSequenceIDs(const std::vector<Uuid>& ids) {
    return AddEdgeIDs(measurement::kEdgeSequences, ids);
  }
  MeasurementCreate& AddSequences(const std::vector<std::shared_ptr<Sequence>>& ss) {
    return AddEdgeRecords(measurement::kEdgeSequences, ss);
  }
};

// Adds no setters. The class exists as the self type of its base and under the name that
// VANTREL_ENTITY_WRITE_TEMPLATES forms from the record's name, so renaming it breaks that list.
class MeasurementCreateBulk final : public CreateBulkBuilder<MeasurementCreateBulk, MeasurementTraits> {
 public:
  using CreateBulkBuilder::CreateBulkBuilder;
};

// The setters of both measurement update builders (the id and edge_uuid
// cannot change).
template <class Base>
class MeasurementUpdateSetters : public Base {
 public:
  using Base::Base;

  // `this->` is required because Base is a template parameter: without it the compiler would not
  // look for Set in the base. The auto& return takes over whatever reference the base's Set gives,
  // so one set of setters serves both builders.
  auto& SetName(std::string v) { return this->Set(measurement::kFieldName, std::move(v)); }
  auto& SetNillableName(std::optional<std::string> v) {
    return this->SetNillable(measurement::kFieldName, std::move(v));
  }
  // Offered for the nullable fields, in step with the descriptor. A field that becomes nullable
  // there needs a Clear here and in the change set too.
  auto& ClearName() { return this->Clear(measurement::kFieldName); }
  auto& SetDescription(std::string v) { return this->Set(measurement::kFieldDescription, std::move(v)); }
  auto& SetNillableDescription(std::optional<std::string> v) {
    return this->SetNillable(measurement::kFieldDescription, std::move(v));
  }
  auto& ClearDescription() { return this->Clear(measurement::kFieldDescription); }
  auto& SetTag(std::string v) { return this->Set(measurement::kFieldTag, std::move(v)); }
  auto& SetNillableTag(std::optional<std::string> v) { return this->SetNillable(measurement::kFieldTag, std::move(v)); }
  auto& ClearTag() { return this->Clear(measurement::kFieldTag); }
  auto& SetBaseTimeType(measurement::BaseTimeType v) {
    return this->Set(measurement::kFieldBaseTimeType, std::move(v));
  }
  // Updates have this form although creates do not: a create must state the base time type, while
  // an update may leave it out.
  auto& SetNillableBaseTimeType(std::optional<measurement::BaseTimeType> v) {
    return this->SetNillable(measurement::kFieldBaseTimeType, std::move(v));
  }
  auto& SetEnded(bool v) { return this->Set(measurement::kFieldEnded, v); }
  auto& SetNillableEnded(std::optional<bool> v) { return this->SetNillable(measurement::kFieldEnded, v); }
  auto& SetCollectionState(measurement::CollectionState v) {
    return this->Set(measurement::kFieldCollectionState, std::move(v));
  }
  auto& SetNillableCollectionState(std::optional<measurement::CollectionState> v) {
    return this->SetNillable(measurement::kFieldCollectionState, std::move(v));
  }
  auto& ClearCollectionState() { return this->Clear(measurement::kFieldCollectionState); }
  auto& SetIDUploaded(bool v) { return this->Set(measurement::kFieldIDUploaded, v); }
  auto& SetNillableIDUploaded(std::optional<bool> v) { return this->SetNillable(measurement::kFieldIDUploaded, v); }
  auto& SetNameAndDescriptionUploaded(bool v) { return this->Set(measurement::kFieldNameAndDescriptionUploaded, v); }
  // As with the base time type, the optional form exists for updates and not for creates, where
  // the descriptor has no default for this flag.
  auto& SetNillableNameAndDescriptionUploaded(std::optional<bool> v) {
    return this->SetNillable(measurement::kFieldNameAndDescriptionUploaded, v);
  }
  auto& SetEndedUploaded(bool v) { return this->Set(measurement::kFieldEndedUploaded, v); }
  auto& SetNillableEndedUploaded(std::optional<bool> v) {
    return this->SetNillable(measurement::kFieldEndedUploaded, v);
  }
  auto& SetTagUploaded(bool v) { return this->Set(measurement::kFieldTagUploaded, v); }
  auto& SetNillableTagUploaded(std::optional<bool> v) { return this->SetNillable(measurement::kFieldTagUploaded, v); }
  auto& SetCompletedUploaded(bool v) { return this->Set(measurement::kFieldCompletedUploaded, v); }
  auto& SetNillableCompletedUploaded(std::optional<bool> v) {
    return this->SetNillable(measurement::kFieldCompletedUploaded, v);
  }
  auto& SetValidation(measurement::Validation v) { return this->Set(measurement::kFieldValidation, std::move(v)); }
  auto& SetNillableValidation(std::optional<measurement::Validation> v) {
    return this->SetNillable(measurement::kFieldValidation, std::move(v));
  }
  auto& AddBasetimeIDs(const std::vector<int64_t>& ids) { return this->AddEdgeIDs(measurement::kEdgeBasetimes, ids); }
  // Takes the ids out of the records and goes on through AddBasetimeIDs, so both ways of linking
  // share one path. Other changes made to the records are not written by this call.
  auto& AddBasetimes(const std::vector<std::shared_ptr<BaseTime>>& bs) { return AddBasetimeIDs(this->IDsOf(bs)); }
  auto& RemoveBasetimeIDs(const std::vector<int64_t>& ids) {
    return this->RemoveEdgeIDs(measurement::kEdgeBasetimes, ids);
  }
  auto& RemoveBasetimes(const std::vector<std::shared_ptr<BaseTime>>& bs) { return RemoveBasetimeIDs(this->IDsOf(bs)); }
  // Needs no ids and concerns the whole edge; use RemoveBasetimeIDs to unlink chosen rows.
  auto& ClearBasetimes() { return this->ClearEdge(measurement::kEdgeBasetimes); }
  auto& AddSequenceIDs(const std::vector<Uuid>& ids) { return this->AddEdgeIDs(measurement::kEdgeSequences, ids); }
  auto& AddSequences(const std::vector<std::shared_ptr<Sequence>>& ss) { return AddSequenceIDs(this->IDsOf(ss)); }
  auto& RemoveSequenceIDs(const std::vector<Uuid>& ids) {
    return this->RemoveEdgeIDs(measurement::kEdgeSequences, ids);
  }
  // IDsOf yields the Uuid list that RemoveSequenceIDs expects; for base times the same helper
  // yields int64_t ids.
  auto& RemoveSequences(const std::vector<std::shared_ptr<Sequence>>& ss) { return RemoveSequenceIDs(this->IDsOf(ss)); }
  auto& ClearSequences() { return this->ClearEdge(measurement::kEdgeSequences); }
};

// The setters sit between this class and UpdateBuilder, and the builder is told the final type.
// Constructors are therefore inherited in two steps, first by MeasurementUpdateSetters and then
// here; dropping either step leaves the builder without them.
class MeasurementUpdate final : public MeasurementUpdateSetters<UpdateBuilder<MeasurementUpdate, MeasurementTraits>> {
 public:
  using MeasurementUpdateSetters::MeasurementUpdateSetters;
};

// Shares the setters of MeasurementUpdate but targets one row. When its change set holds the id,
// IDs() returns that id without a query, whereas a MeasurementUpdate has to select the rows its
// predicates match.
class MeasurementUpdateOne final
    : public MeasurementUpdateSetters<UpdateOneBuilder<MeasurementUpdateOne, MeasurementTraits>> {
 public:
  using MeasurementUpdateSetters::MeasurementUpdateSetters;
};

// A delete sets no fields, so there is nothing typed to add beyond the constructors; rows are
// chosen through the generic base.
class MeasurementDelete final : public DeleteBuilder<MeasurementDelete, MeasurementTraits> {
 public:
  using DeleteBuilder::DeleteBuilder;
};

// The single-row counterpart: as with update-one, an id held by its change set answers IDs()
// without reading.
class MeasurementDeleteOne final : public DeleteOneBuilder<MeasurementDeleteOne, MeasurementTraits> {
 public:
  using DeleteOneBuilder::DeleteOneBuilder;
};

// Compiled once, in measurement_client.cpp.
VANTREL_ENTITY_WRITE_TEMPLATES(extern template, Measurement);

}  // namespace vantrel::entity
