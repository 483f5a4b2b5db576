/*
 * Translates between the measurement file on disk and the schema types, reading the file anew on
 * each call. List rests on Find, which adds the sequences by scanning the store directory when
 * asked to. The measurement lock is held for the whole of Find and Update, and the sequence locks
 * are taken one at a time inside it. That order, measurement first, must be kept by other code to
 * avoid a deadlock.
 */
#include "pkg/db/jsondb/measurement_repository.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "pkg/db/jsondb/database.h"
#include "pkg/db/jsondb/file_io.h"
#include "pkg/db/jsondb/json_file.h"
#include "pkg/db/jsondb/model_records.h"
#include "platform/go_text.h"

namespace vantrel::jsondb {

Result<std::vector<schema::Measurement>> MeasurementRepository::List(
    const Context& ctx, bool with_base_times_and_sequences) {
  // Find ignores the UUID, so an empty one will do. The result has at most one element.
  auto found = Find(ctx, Uuid(), with_base_times_and_sequences);
  if (!found) {
    // An empty store is a valid list of nothing; other errors, such as a malformed UUID, are still
    // returned.
    if (found.error().SameAs(kErrNotFound)) return std::vector<schema::Measurement>{};
    return Fail(found.error());
  }
  std::vector<schema::Measurement> out;
  out.push_back(std::move(*found));
  return out;
}

Result<schema::Measurement> MeasurementRepository::Find(const Context&, const Uuid&,
                                                        bool with_sequences) {
  std::lock_guard lock(db_->MeasurementLock());
  auto file = ReadMeasurementFile(db_->MeasurementPath());
  if (!file) return Fail(file.error());
  auto uuid = Uuid::Parse(file->measurement_uuid);
  if (!uuid) {
    return Fail(InFile(Errorf("invalid measurement_uuid {}: {}", go_text::Quote(file->measurement_uuid),
                              uuid.error()),
                       db_->MeasurementPath()));
  }
  auto edge = Uuid::Parse(file->edge_uuid);
  if (!edge) {
    return Fail(InFile(Errorf("invalid edge_uuid {}: {}", go_text::Quote(file->edge_uuid), edge.error()),
                       db_->MeasurementPath()));
  }
  schema::Measurement m;
  m.UUID = *uuid;
  m.EdgeUUID = *edge;
  m.BaseTimeType = schema::BaseTimeType(file->base_time_type);
  // A missing list and an empty one both end up as empty BaseTimes.
  if (file->base_times) {
    m.BaseTimes.reserve(file->base_times->size());
    for (const BaseTimeRecord& b : *file->base_times) m.BaseTimes.push_back(ToBaseTime(b));
  }
  if (with_sequences) {
    auto sequences = LoadSequences();
    if (!sequences) return Fail(sequences.error());
    m.Sequences = std::move(*sequences);
  }
  return m;
}

// Called by Find with the measurement lock held. The result follows the byte order of the
// directory names, as ReadDir sorts them.
Result<std::vector<schema::Sequence>> MeasurementRepository::LoadSequences() {
  auto entries = ReadDir(db_->DBPath);
  if (!entries) return Fail(entries.error());
  std::vector<schema::Sequence> out;
  // The directory found for each UUID: two names of one UUID would make the
  // store address one of them and never send the other's chunks.
  std::unordered_map<Uuid, std::string> dirs;
  for (const DirEntry& e : *entries) {
    if (!e.is_dir) continue;
    auto dir_uuid = Uuid::Parse(e.name);
    // Directories whose names are not UUIDs do not belong to a sequence and are passed over.
    if (!dir_uuid) continue;
    // If the same UUID appears in upper and in lower case, the second emplace adds nothing and
    // `seen` points at the first name, so the error can quote both.
    auto [seen, added] = dirs.emplace(*dir_uuid, e.name);
    if (!added) {
      return Fail(Errorf("reading sequence {}: {}", *dir_uuid,
                         InFile(Errorf("directories {} and {} name the same sequence", go_text::Quote(seen->second),
                                       go_text::Quote(e.name)),
                                db_->DBPath)));
    }
    // Declared outside the block so that the sequence lock is released as soon as the file is
    // read.
    Result<schema::Sequence> sequence;
    {
      std::lock_guard lock(db_->SequenceLock(*dir_uuid));
      sequence = ReadSequence(db_->DBPath / e.name / kSequenceFile, *dir_uuid);
    }
    if (!sequence) {
      // A directory without a sequence record is left out and does not fail the whole list.
      if (sequence.error().SameAs(kErrNotFound)) continue;
      return Fail(Errorf("reading sequence {}: {}", *dir_uuid, sequence.error()));
    }
    out.push_back(std::move(*sequence));
  }
  return out;
}

Error MeasurementRepository::Save(const Context&, const schema::Measurement& measurement) {
  MeasurementFile file;
  file.format_version = kMeasurementFormatVersion;
  file.measurement_uuid = measurement.UUID.String();
  file.edge_uuid = measurement.EdgeUUID.String();
  file.base_time_type = measurement.BaseTimeType.String();
  // Without base times the optional stays unset, which the record keeps apart from an empty list.
  if (!measurement.BaseTimes.empty()) {
    file.base_times.emplace();
    for (const schema::BaseTime& b : measurement.BaseTimes) file.base_times->push_back(ToRecord(b));
  }
  // The record is built beforehand, so the lock covers only the write. The file is replaced as a
  // whole: base times missing from `measurement` are gone afterwards.
  std::lock_guard lock(db_->MeasurementLock());
  return db_->WriteJSON(db_->MeasurementPath(), file);
}

Error MeasurementRepository::Update(const Context&, const Uuid&,
                                    const schema::MeasurementUpdate& update) {
  // Held from the read to the write, so that a change made by another thread in between cannot be
  // lost.
  std::lock_guard lock(db_->MeasurementLock());
  auto file = ReadMeasurementFile(db_->MeasurementPath());
  if (!file) return file.error();
  // An unset field keeps the stored value; the file is rewritten either way.
  if (update.BaseTimeType) file->base_time_type = update.BaseTimeType->String();
  return db_->WriteJSON(db_->MeasurementPath(), *file);
}

Error MeasurementRepository::Delete(const Context&, const Uuid&) {
  std::lock_guard lock(db_->MeasurementLock());
  std::error_code ec;
  // remove reports a missing file by its return value, not through `ec`, so deleting twice
  // succeeds. The sequence directories stay.
  std::filesystem::remove(db_->MeasurementPath(), ec);
  if (ec) return PathError("remove", db_->MeasurementPath(), ec);
  return {};
}

}  // namespace vantrel::jsondb
