/*
 * Reads the store's record files and turns them into model values. Both typed readers share one
 * template that maps a missing file to the store's own error. ReadSequence builds on
 * ReadSequenceFile and accepts the record only if its UUID agrees with the directory. The
 * base-time converters are inverse to each other and pass times through TimeToNanos and
 * NanosToTime.
 */
#include "pkg/db/jsondb/model_records.h"

#include "pkg/db/jsondb/database.h"
#include "pkg/db/jsondb/json_file.h"
#include "platform/go_text.h"

namespace vantrel::jsondb {

namespace {

template <class T>
Result<T> ReadStoreFile(const std::filesystem::path& path) {
  T record;
  if (Error err = ReadJSON(path, record)) {
    // Tested ahead of the general failure, so that callers can tell an absent record from one that
    // cannot be read or parsed.
    if (IsNotExist(err)) return Fail(kErrNotFound);
    return Fail(err);
  }
  return record;
}

}  // namespace

Result<MeasurementFile> ReadMeasurementFile(const std::filesystem::path& path) {
  return ReadStoreFile<MeasurementFile>(path);
}

Result<SequenceFile> ReadSequenceFile(const std::filesystem::path& path) {
  return ReadStoreFile<SequenceFile>(path);
}

// The Unix epoch itself also gives 0, so it comes back from NanosToTime as the zero time.
int64_t TimeToNanos(const Time& t) { return t.IsZero() ? 0 : t.UnixNano(); }

Time NanosToTime(int64_t nanos) { return nanos == 0 ? Time() : Time::FromUnixNano(nanos).Local(); }

schema::BaseTime ToBaseTime(const BaseTimeRecord& r) {
  return schema::BaseTime{
      .ID = r.id,
      .BaseTime = NanosToTime(r.time),
      .BaseTimeType = schema::BaseTimeType(r.type),
      .Uploaded = r.uploaded,
  };
}

BaseTimeRecord ToRecord(const schema::BaseTime& b) {
  return BaseTimeRecord{
      .id = b.ID,
      .time = TimeToNanos(b.BaseTime),
      .type = b.BaseTimeType.String(),
      .uploaded = b.Uploaded,
  };
}

Result<schema::Sequence> ReadSequence(const std::filesystem::path& path, const Uuid& dir) {
  auto file = ReadSequenceFile(path);
  if (!file) return Fail(file.error());
  const SequenceFile& f = *file;
  auto uuid = Uuid::Parse(f.sequence_uuid);
  if (!uuid) {
    return Fail(
        InFile(Errorf("invalid sequence_uuid {}: {}", go_text::Quote(f.sequence_uuid), uuid.error()), path));
  }
  // The directory is where the store finds the sequence's chunks: a file
  // that names another sequence would send those chunks under that name, or
  // none at all.
  if (*uuid != dir) {
    return Fail(InFile(
        Errorf("sequence_uuid {} does not match its directory", go_text::Quote(f.sequence_uuid)), path));
  }
  // The record has no fields for the upload method and the chunk totals, so these are fixed values
  // and not read ones.
  return schema::Sequence{
      .UUID = *uuid,
      .TotalDataPoints = f.total_data_points,
      .ExpectedFinalSequenceNumber = f.expected_final_sequence_number,
      .UploadMethod = schema::kUploadMethodAuto,
      .TotalChunkSize = std::nullopt,
      .TotalChunkCount = std::nullopt,
  };
}

}  // namespace vantrel::jsondb
