/*
 * Combines an inner repository with one JSON state file, so that callers see a single measurement.
 * Reads ask the inner repository first and then overwrite the daemon's fields of the result from
 * the state file. Writes also go to the inner repository first, and its failure ends the method
 * before the state file is touched. Access to the state file happens under the database's state
 * lock, and access to a sequence's state under the lock for its UUID.
 */
#include "internal/pkg/db/jsondb/meas_adapter.h"

#include <mutex>

#include "internal/pkg/db/jsondb/database.h"
#include "internal/pkg/db/jsondb/state_records.h"
#include "pkg/db/jsondb/json_file.h"
#include "pkg/log/log.h"

namespace vantrel::internal::jsondb {

namespace store = vantrel::jsondb;

namespace {

// Whether the change set holds a field that the state file keeps.
bool HasKestradFields(const schema::MeasurementUpdate& u) {
  // Has to name the same fields that Update copies into the record. A field copied there but
  // missing here would be dropped whenever it is the only one set.
  return u.Ended || u.CollectionState || u.IDUploaded || u.NameAndDescriptionUploaded ||
         u.EndedUploaded || u.TagUploaded || u.CompletedUploaded || u.Validation;
}

}  // namespace

Result<std::vector<schema::Measurement>> MeasAdapter::List(const Context& ctx,
                                                           bool with_base_times_and_sequences) {
  auto list = inner_->List(ctx, with_base_times_and_sequences);
  if (!list) return list;
  for (schema::Measurement& m : *list) {
    MergeKestradState(m);
    if (with_base_times_and_sequences) MergeSeqStates(ctx, m);
  }
  return list;
}

Result<schema::Measurement> MeasAdapter::Find(const Context& ctx, const Uuid& measurement,
                                              bool with_sequences) {
  auto m = inner_->Find(ctx, measurement, with_sequences);
  if (!m) return m;
  MergeKestradState(*m);
  if (with_sequences) MergeSeqStates(ctx, *m);
  return m;
}

void MeasAdapter::MergeKestradState(schema::Measurement& m) {
  KestradStateRecord r;
  {
    std::lock_guard lock(db_->StateLock());
    Error err = store::ReadJSON(db_->StatePath(), r);
    // A missing file is normal and leaves `r` at its defaults. Other errors are only logged, so a
    // damaged state file does not make Find or List fail.
    if (err && !store::IsNotExist(err)) {
      log::W(fmt::format("failed reading kestrad-state for measurement {}: {}", m.UUID, err));
    }
  }
  // The copy is unconditional: whatever the inner repository put in these fields is replaced, even
  // when the record holds just defaults.
  m.Name = std::move(r.name);
  m.Description = std::move(r.description);
  m.Tag = r.tag ? std::move(*r.tag) : nlohmann::json();
  m.Ended = r.ended;
  m.CollectionState = schema::CollectionState(r.collection_state);
  m.Validation = r.validation.empty() ? schema::Validation(schema::kValidationValid)
                                      : schema::Validation(r.validation);
  m.Status = schema::UploadingStatus{
      .IDUploaded = r.id_uploaded,
      .NameAndDescriptionUploaded = r.name_and_description_uploaded,
      .EndedUploaded = r.ended_uploaded,
      .TagUploaded = r.tag_uploaded,
      .CompletedUploaded = r.completed_uploaded,
  };
}

void MeasAdapter::MergeSeqStates(const Context& ctx, schema::Measurement& m) {
  for (schema::Sequence& s : m.Sequences) {
    Result<SeqState> state;
    {
      std::lock_guard lock(db_->SeqStateLock(s.UUID));
      state = db_->LoadSeqStateUnsafe(ctx, s.UUID);
    }
    // One unreadable state affects that sequence alone. It is put on hold, its totals stay as the
    // inner repository gave them, and the loop goes on.
    if (!state) {
      log::W(fmt::format("merge kestrad-seq-state {} corrupt; holding sequence: {}", s.UUID,
                         state.error()));
      s.UploadMethod = schema::kUploadMethodHold;
      continue;
    }
    s.UploadMethod = state->upload_method;
    s.TotalChunkSize = state->total_chunk_size;
    s.TotalChunkCount = state->total_chunk_count;
  }
}

Error MeasAdapter::Save(const Context& ctx, const schema::Measurement& measurement) {
  if (Error err = inner_->Save(ctx, measurement)) return err;
  // The old record is not read, so the ended flag, the collection state and the upload flags start
  // again from their defaults.
  KestradStateRecord r;
  r.name = measurement.Name;
  r.description = measurement.Description;
  if (!measurement.Tag.is_null()) r.tag = measurement.Tag;
  r.validation = std::string(schema::kValidationValid.String());
  std::lock_guard lock(db_->StateLock());
  return store::WriteJSON(db_->StatePath(), r);
}

Error MeasAdapter::Update(const Context& ctx, const Uuid& measurement,
                          const schema::MeasurementUpdate& u) {
  // The inner repository receives the whole change set, but only when BaseTimeType is present.
  if (u.BaseTimeType) {
    if (Error err = inner_->Update(ctx, measurement, u)) return err;
  }
  if (!HasKestradFields(u)) return {};
  // The lock spans read, change and write; otherwise two concurrent updates could each write back
  // a record without the other's fields.
  std::lock_guard lock(db_->StateLock());
  KestradStateRecord r;
  // Stricter than the merge on reads: writing back a partly read record would replace the stored
  // values with defaults.
  if (Error err = store::ReadJSON(db_->StatePath(), r); err && !store::IsNotExist(err)) {
    return Errorf("failed reading kestrad-state for update: {}", err);
  }
  // Presence decides, not the value: a present Ended that holds false still sets the flag to
  // false.
  if (u.Ended) r.ended = *u.Ended;
  if (u.CollectionState) r.collection_state = u.CollectionState->String();
  if (u.Validation) r.validation = u.Validation->String();
  if (u.IDUploaded) r.id_uploaded = *u.IDUploaded;
  if (u.NameAndDescriptionUploaded) r.name_and_description_uploaded = *u.NameAndDescriptionUploaded;
  if (u.EndedUploaded) r.ended_uploaded = *u.EndedUploaded;
  if (u.TagUploaded) r.tag_uploaded = *u.TagUploaded;
  if (u.CompletedUploaded) r.completed_uploaded = *u.CompletedUploaded;
  return store::WriteJSON(db_->StatePath(), r);
}

Error MeasAdapter::Delete(const Context& ctx, const Uuid& measurement) {
  return inner_->Delete(ctx, measurement);
}

}  // namespace vantrel::internal::jsondb
