// The write-path names of sequences: the typed change set, its options and
// the create, bulk, update, update-one, delete and delete-one builders, each
// a one-line forward into the generic core.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pkg/entity/chunk_record.h"
#include "pkg/entity/create.h"
#include "pkg/entity/delete.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/sequence/sequence.h"
#include "pkg/entity/sequence_record.h"
#include "pkg/entity/update.h"

namespace vantrel::entity {

// Collects pending changes to sequences as typed wrappers over a base that works by column name.
// The type used in each method must agree with the value_index or add_index that kFields gives the
// column, since a name alone does not let the compiler compare the two.
class SequenceMutation final : public EntityMutation<SequenceTraits> {
 public:
  using EntityMutation::EntityMutation;

  void SetID(Uuid id) { SetIDValue(id); }

  void SetTotalDataPoints(uint32_t v) { SetFieldValue(sequence::kFieldTotalDataPoints, v); }
  // The optional keeps a field without a pending value apart from one that was set to 0.
  std::optional<uint32_t> TotalDataPoints() const { return FieldAs<uint32_t>(sequence::kFieldTotalDataPoints); }
  // The old value is not part of the pending change, hence the context and the Result: handle the
  // error before using the number.
  Result<uint32_t> OldTotalDataPoints(const Context& ctx) {
    return OldAs<uint32_t>(ctx, sequence::kFieldTotalDataPoints);
  }
  // The delta is signed although the counter is not, so a count can be lowered. One call spans
  // -2147483648 to 2147483647, while the uint32_t counter itself reaches 4294967295.
  void AddTotalDataPoints(int32_t d) { AddFieldValue(sequence::kFieldTotalDataPoints, d); }
  std::optional<int32_t> AddedTotalDataPoints() const { return AddedAs<int32_t>(sequence::kFieldTotalDataPoints); }
  void ResetTotalDataPoints() { ResetFieldValue(sequence::kFieldTotalDataPoints); }

  void SetExpectedFinalSequenceNumber(uint32_t v) { SetFieldValue(sequence::kFieldExpectedFinalSequenceNumber, v); }
  std::optional<uint32_t> ExpectedFinalSequenceNumber() const {
    return FieldAs<uint32_t>(sequence::kFieldExpectedFinalSequenceNumber);
  }
  Result<uint32_t> OldExpectedFinalSequenceNumber(const Context& ctx) {
    return OldAs<uint32_t>(ctx, sequence::kFieldExpectedFinalSequenceNumber);
  }
  void AddExpectedFinalSequenceNumber(int32_t d) { AddFieldValue(sequence::kFieldExpectedFinalSequenceNumber, d); }
  std::optional<int32_t> AddedExpectedFinalSequenceNumber() const {
    return AddedAs<int32_t>(sequence::kFieldExpectedFinalSequenceNumber);
  }
  void ResetExpectedFinalSequenceNumber() { ResetFieldValue(sequence::kFieldExpectedFinalSequenceNumber); }

  void SetUploadMethod(sequence::UploadMethod v) { SetFieldValue(sequence::kFieldUploadMethod, std::move(v)); }
  std::optional<sequence::UploadMethod> UploadMethod() const {
    return FieldAs<sequence::UploadMethod>(sequence::kFieldUploadMethod);
  }
  Result<sequence::UploadMethod> OldUploadMethod(const Context& ctx) {
    return OldAs<sequence::UploadMethod>(ctx, sequence::kFieldUploadMethod);
  }
  void ResetUploadMethod() { ResetFieldValue(sequence::kFieldUploadMethod); }

  void SetTotalChunkSize(uint64_t v) { SetFieldValue(sequence::kFieldTotalChunkSize, v); }
  std::optional<uint64_t> TotalChunkSize() const { return FieldAs<uint64_t>(sequence::kFieldTotalChunkSize); }
  // Absent when the stored column is NULL.
  Result<std::optional<uint64_t>> OldTotalChunkSize(const Context& ctx) {
    return OldAs<std::optional<uint64_t>>(ctx, sequence::kFieldTotalChunkSize);
  }
  void AddTotalChunkSize(int64_t d) { AddFieldValue(sequence::kFieldTotalChunkSize, d); }
  std::optional<int64_t> AddedTotalChunkSize() const { return AddedAs<int64_t>(sequence::kFieldTotalChunkSize); }
  // Among the fields only the two chunk totals have a Clear, as they are the nullable columns in
  // kFields; the two counters and the upload method have no such method.
  void ClearTotalChunkSize() { ClearFieldValue(sequence::kFieldTotalChunkSize); }
  bool TotalChunkSizeCleared() const { return FieldValueCleared(sequence::kFieldTotalChunkSize); }
  void ResetTotalChunkSize() { ResetFieldValue(sequence::kFieldTotalChunkSize); }

  void SetTotalChunkCount(uint64_t v) { SetFieldValue(sequence::kFieldTotalChunkCount, v); }
  std::optional<uint64_t> TotalChunkCount() const { return FieldAs<uint64_t>(sequence::kFieldTotalChunkCount); }
  // There are three outcomes: an error, success with an empty optional for a NULL column, and
  // success with a number. A stored 0 is the third, so test the inner optional and do not compare
  // with 0.
  Result<std::optional<uint64_t>> OldTotalChunkCount(const Context& ctx) {
    return OldAs<std::optional<uint64_t>>(ctx, sequence::kFieldTotalChunkCount);
  }
  void AddTotalChunkCount(int64_t d) { AddFieldValue(sequence::kFieldTotalChunkCount, d); }
  std::optional<int64_t> AddedTotalChunkCount() const { return AddedAs<int64_t>(sequence::kFieldTotalChunkCount); }
  void ClearTotalChunkCount() { ClearFieldValue(sequence::kFieldTotalChunkCount); }
  bool TotalChunkCountCleared() const { return FieldValueCleared(sequence::kFieldTotalChunkCount); }
  void ResetTotalChunkCount() { ResetFieldValue(sequence::kFieldTotalChunkCount); }

  void SetMeasurementID(Uuid id) { SetEdgeID(sequence::kEdgeMeasurement, id); }
  void ClearMeasurement() { ClearEdgeFlag(sequence::kEdgeMeasurement); }
  bool MeasurementCleared() const { return EdgeCleared(sequence::kEdgeMeasurement); }
  std::optional<Uuid> MeasurementID() const { return EdgeIDAs<Uuid>(sequence::kEdgeMeasurement); }
  // Reads the same edge as MeasurementID, but through the list of added ids, the form the chunk
  // getters use as well.
  std::vector<Uuid> MeasurementIDs() const { return ValuesAs<Uuid>(AddedIDs(sequence::kEdgeMeasurement)); }
  void ResetMeasurement() { ResetEdgeState(sequence::kEdgeMeasurement); }

  // The base takes edge ids as Value, so the iterator-range constructor wraps each uint64_t in
  // one. Chunk ids are uint64_t, as the edge's target_id_type states, whereas measurement ids are
  // Uuid. An empty input gives an empty list, and duplicates are passed on as they come.
  void AddChunkIDs(const std::vector<uint64_t>& ids) {
    AddEdgeIDs(sequence::kEdgeChunks, std::vector<Value>(ids.begin(), ids.end()));
  }
  void RemoveChunkIDs(const std::vector<uint64_t>& ids) {
    RemoveEdgeIDs(sequence::kEdgeChunks, std::vector<Value>(ids.begin(), ids.end()));
  }
  void ClearChunks() { ClearEdgeFlag(sequence::kEdgeChunks); }
  bool ChunksCleared() const { return EdgeCleared(sequence::kEdgeChunks); }
  std::vector<uint64_t> ChunksIDs() const { return ValuesAs<uint64_t>(AddedIDs(sequence::kEdgeChunks)); }
  std::vector<uint64_t> RemovedChunksIDs() const { return ValuesAs<uint64_t>(RemovedIDs(sequence::kEdgeChunks)); }
  void ResetChunks() { ResetEdgeState(sequence::kEdgeChunks); }
};

// The configuration is taken by value and moved on into the generic factory. Options default to
// none; withSequence supplies a record already at hand, while withSequenceID has only the id and
// needs a read to get the record.
std::shared_ptr<SequenceMutation> newSequenceMutation(
    entity::config c, Op op, const std::vector<MutationOption<SequenceMutation>>& options = {});
MutationOption<SequenceMutation> withSequence(std::shared_ptr<Sequence> node);
MutationOption<SequenceMutation> withSequenceID(Uuid id);

// Passes itself to its base as a template argument, so the inherited setters can return
// SequenceCreate& and a chain of calls keeps the typed names. Fields have no Add or Clear here,
// since a new row has no earlier value to change.
class SequenceCreate final : public CreateBuilder<SequenceCreate, SequenceTraits> {
 public:
  using CreateBuilder::CreateBuilder;

  // The qualification is needed: this method hides the base's SetID, and an unqualified call would
  // find itself and recurse without end.
  SequenceCreate& SetID(Uuid id) { return CreateBuilder::SetID(id); }
  SequenceCreate& SetTotalDataPoints(uint32_t v) { return Set(sequence::kFieldTotalDataPoints, v); }
  // Hands over the optional whole, so a caller with an absent value needs no branch of its own. An
  // optional holding 0 is a present value, not the same as nullopt.
  SequenceCreate& SetNillableTotalDataPoints(std::optional<uint32_t> v) {
    return SetNillable(sequence::kFieldTotalDataPoints, v);
  }
  SequenceCreate& SetExpectedFinalSequenceNumber(uint32_t v) {
    return Set(sequence::kFieldExpectedFinalSequenceNumber, v);
  }
  SequenceCreate& SetNillableExpectedFinalSequenceNumber(std::optional<uint32_t> v) {
    return SetNillable(sequence::kFieldExpectedFinalSequenceNumber, v);
  }
  SequenceCreate& SetUploadMethod(sequence::UploadMethod v) { return Set(sequence::kFieldUploadMethod, std::move(v)); }
  SequenceCreate& SetNillableUploadMethod(std::optional<sequence::UploadMethod> v) {
    return SetNillable(sequence::kFieldUploadMethod, std::move(v));
  }
  SequenceCreate& SetTotalChunkSize(uint64_t v) { return Set(sequence::kFieldTotalChunkSize, v); }
  SequenceCreate& SetNillableTotalChunkSize(std::optional<uint64_t> v) {
    return SetNillable(sequence::kFieldTotalChunkSize, v);
  }
  SequenceCreate& SetTotalChunkCount(uint64_t v) { return Set(sequence::kFieldTotalChunkCount, v); }
  SequenceCreate& SetNillableTotalChunkCount(std::optional<uint64_t> v) {
    return SetNillable(sequence::kFieldTotalChunkCount, v);
  }
  SequenceCreate& SetMeasurementID(Uuid id) { return SetEdgeID(sequence::kEdgeMeasurement, id); }
  // Dereferences m, so it must not be null. Only the ID is used, so the measurement must have its
  // ID before it is passed; later changes to the record have no effect here.
  SequenceCreate& SetMeasurement(const std::shared_ptr<Measurement>& m) { return SetMeasurementID(m->ID); }
  SequenceCreate& AddChunkIDs(const std::vector<uint64_t>& ids) { return AddEdgeIDs(sequence::kEdgeChunks, ids); }
  SequenceCreate& AddChunks(const std::vector<std::shared_ptr<entity::Chunk>>& cs) {
    return AddEdgeRecords(sequence::kEdgeChunks, cs);
  }
};

class SequenceCreateBulk final : public CreateBulkBuilder<SequenceCreateBulk, SequenceTraits> {
 public:
  using CreateBulkBuilder::CreateBulkBuilder;
};

// The setters of both sequence update builders.
template <class Base>
class SequenceUpdateSetters : public Base {
 public:
  using Base::Base;

  // The this-> is required in these methods: Base is a template parameter, so an unqualified Set
  // would not be looked up in it. The auto& return takes the type that the base's Set returns,
  // which lets the same text serve both update builders.
  auto& SetTotalDataPoints(uint32_t v) { return this->Set(sequence::kFieldTotalDataPoints, v); }
  auto& SetNillableTotalDataPoints(std::optional<uint32_t> v) {
    return this->SetNillable(sequence::kFieldTotalDataPoints, v);
  }
  // Keep the parameter signed: in a uint32_t, -5 would wrap to 4294967291 instead of meaning a
  // decrease.
  auto& AddTotalDataPoints(int32_t d) { return this->Add(sequence::kFieldTotalDataPoints, d); }
  auto& SetExpectedFinalSequenceNumber(uint32_t v) { return this->Set(sequence::kFieldExpectedFinalSequenceNumber, v); }
  auto& SetNillableExpectedFinalSequenceNumber(std::optional<uint32_t> v) {
    return this->SetNillable(sequence::kFieldExpectedFinalSequenceNumber, v);
  }
  auto& AddExpectedFinalSequenceNumber(int32_t d) { return this->Add(sequence::kFieldExpectedFinalSequenceNumber, d); }
  auto& SetUploadMethod(sequence::UploadMethod v) { return this->Set(sequence::kFieldUploadMethod, std::move(v)); }
  auto& SetNillableUploadMethod(std::optional<sequence::UploadMethod> v) {
    return this->SetNillable(sequence::kFieldUploadMethod, std::move(v));
  }
  auto& SetTotalChunkSize(uint64_t v) { return this->Set(sequence::kFieldTotalChunkSize, v); }
  auto& SetNillableTotalChunkSize(std::optional<uint64_t> v) {
    return this->SetNillable(sequence::kFieldTotalChunkSize, v);
  }
  auto& AddTotalChunkSize(int64_t d) { return this->Add(sequence::kFieldTotalChunkSize, d); }
  auto& ClearTotalChunkSize() { return this->Clear(sequence::kFieldTotalChunkSize); }
  auto& SetTotalChunkCount(uint64_t v) { return this->Set(sequence::kFieldTotalChunkCount, v); }
  auto& SetNillableTotalChunkCount(std::optional<uint64_t> v) {
    return this->SetNillable(sequence::kFieldTotalChunkCount, v);
  }
  auto& AddTotalChunkCount(int64_t d) { return this->Add(sequence::kFieldTotalChunkCount, d); }
  auto& ClearTotalChunkCount() { return this->Clear(sequence::kFieldTotalChunkCount); }
  auto& SetMeasurementID(Uuid id) { return this->SetEdgeID(sequence::kEdgeMeasurement, id); }
  auto& SetMeasurement(const std::shared_ptr<Measurement>& m) { return SetMeasurementID(m->ID); }
  auto& ClearMeasurement() { return this->ClearEdge(sequence::kEdgeMeasurement); }
  auto& AddChunkIDs(const std::vector<uint64_t>& ids) { return this->AddEdgeIDs(sequence::kEdgeChunks, ids); }
  // Reduces the records to ids and goes on through AddChunkIDs, so both forms follow one path;
  // RemoveChunks does the same with RemoveChunkIDs.
  auto& AddChunks(const std::vector<std::shared_ptr<Chunk>>& cs) { return AddChunkIDs(this->IDsOf(cs)); }
  auto& RemoveChunkIDs(const std::vector<uint64_t>& ids) { return this->RemoveEdgeIDs(sequence::kEdgeChunks, ids); }
  auto& RemoveChunks(const std::vector<std::shared_ptr<Chunk>>& cs) { return RemoveChunkIDs(this->IDsOf(cs)); }
  auto& ClearChunks() { return this->ClearEdge(sequence::kEdgeChunks); }
};

// Adds nothing to the setters. The constructors arrive through two using-declarations: from
// UpdateBuilder into the setters layer, and from there into this class.
class SequenceUpdate final : public SequenceUpdateSetters<UpdateBuilder<SequenceUpdate, SequenceTraits>> {
 public:
  using SequenceUpdateSetters::SequenceUpdateSetters;
};

// Has the same setters over a different base. Sequence::Update returns one of these, made by the
// client's UpdateOne from that record or a copy of it.
class SequenceUpdateOne final : public SequenceUpdateSetters<UpdateOneBuilder<SequenceUpdateOne, SequenceTraits>> {
 public:
  using SequenceUpdateSetters::SequenceUpdateSetters;
};

// Has no setters, as a delete writes no field values; its behaviour comes from the base.
class SequenceDelete final : public DeleteBuilder<SequenceDelete, SequenceTraits> {
 public:
  using DeleteBuilder::DeleteBuilder;
};

class SequenceDeleteOne final : public DeleteOneBuilder<SequenceDeleteOne, SequenceTraits> {
 public:
  using DeleteOneBuilder::DeleteOneBuilder;
};

// Compiled once, in sequence_client.cpp.
VANTREL_ENTITY_WRITE_TEMPLATES(extern template, Sequence);

}  // namespace vantrel::entity
