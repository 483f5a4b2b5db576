// The store's files as model records: reading them with the store's
// not-found error, and converting between their on-disk form and the model.
#pragma once

#include <cstdint>
#include <filesystem>

#include "pkg/db/jsondb/records.h"
#include "pkg/model/schema/schema.h"
#include "platform/error.h"
#include "platform/time.h"
#include "platform/uuid.h"

namespace vantrel::jsondb {

// "measurement.json" at `path`; a missing file is kErrNotFound.
Result<MeasurementFile> ReadMeasurementFile(const std::filesystem::path& path);
// "sequence.json" at `path`; a missing file is kErrNotFound.
Result<SequenceFile> ReadSequenceFile(const std::filesystem::path& path);

// Unix nanoseconds of a point in time; the zero time is 0.
int64_t TimeToNanos(const Time& t);
// The zero time for 0, else the local time of those Unix nanoseconds.
Time NanosToTime(int64_t nanos);

schema::BaseTime ToBaseTime(const BaseTimeRecord& r);
BaseTimeRecord ToRecord(const schema::BaseTime& b);

// The sequence of the "sequence.json" at `path`, in the directory of
// sequence `dir`: upload method "Auto", totals absent. A missing file is
// kErrNotFound; a "sequence_uuid" that is no UUID, or another than `dir`,
// is an error. Every error but kErrNotFound names the file.
Result<schema::Sequence> ReadSequence(const std::filesystem::path& path, const Uuid& dir);

}  // namespace vantrel::jsondb
