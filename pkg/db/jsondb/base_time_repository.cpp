/*
 * Keeps base times as a list inside the measurement file. Each method reads the file anew and
 * searches or changes the list in memory; the changing ones then write the whole content back. The
 * measurement lock is held from the read to the write, so two changes through this lock cannot
 * overwrite each other.
 */
#include "pkg/db/jsondb/base_time_repository.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "pkg/db/jsondb/database.h"
#include "pkg/db/jsondb/model_records.h"

namespace vantrel::jsondb {

Result<schema::BaseTime> BaseTimeRepository::Find(const Context&, int64_t id) {
  std::lock_guard lock(db_->MeasurementLock());
  auto file = ReadMeasurementFile(db_->MeasurementPath());
  if (!file) return Fail(file.error());
  if (file->base_times) {
    for (const BaseTimeRecord& b : *file->base_times) {
      if (b.id == id) return ToBaseTime(b);
    }
  }
  return Fail(kErrNotFound);
}

Error BaseTimeRepository::Save(const Context&, const Uuid&, const schema::BaseTime& base_time) {
  std::lock_guard lock(db_->MeasurementLock());
  auto file = ReadMeasurementFile(db_->MeasurementPath());
  if (!file) return file.error();
  // A file without a list gets an empty one here.
  auto& list = file->base_times ? *file->base_times : file->base_times.emplace();
  // New ids are one above the highest present: 3 and 7 give 8, and an empty list gives 1.
  int64_t highest = 0;
  for (const BaseTimeRecord& b : list) highest = std::max(highest, b.id);
  // Checked before adding one, which would overflow a signed integer.
  if (highest == std::numeric_limits<int64_t>::max()) return Error::New("no base-time id left");
  BaseTimeRecord record = ToRecord(base_time);
  // Replaces whatever id the conversion set.
  record.id = highest + 1;
  list.push_back(std::move(record));
  return db_->WriteJSON(db_->MeasurementPath(), *file);
}

Error BaseTimeRepository::Update(const Context&, int64_t id, const schema::BaseTimeUpdate& update) {
  std::lock_guard lock(db_->MeasurementLock());
  auto file = ReadMeasurementFile(db_->MeasurementPath());
  if (!file) return file.error();
  if (!file->base_times) return kErrNotFound;
  auto it = std::find_if(file->base_times->begin(), file->base_times->end(),
                         [&](const BaseTimeRecord& b) { return b.id == id; });
  if (it == file->base_times->end()) return kErrNotFound;
  // Fields not set in the update keep their stored values.
  if (update.BaseTime) it->time = TimeToNanos(*update.BaseTime);
  if (update.Uploaded) it->uploaded = *update.Uploaded;
  return db_->WriteJSON(db_->MeasurementPath(), *file);
}

Error BaseTimeRepository::Delete(const Context&, int64_t id) {
  std::lock_guard lock(db_->MeasurementLock());
  auto file = ReadMeasurementFile(db_->MeasurementPath());
  if (!file) return file.error();
  auto& list = file->base_times ? *file->base_times : file->base_times.emplace();
  // An unknown id removes nothing and is no error, unlike in Update; the file is written all the
  // same.
  std::erase_if(list, [&](const BaseTimeRecord& b) { return b.id == id; });
  return db_->WriteJSON(db_->MeasurementPath(), *file);
}

}  // namespace vantrel::jsondb
