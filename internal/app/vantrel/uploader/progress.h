// What the per-database driver reports to the upload command: one message per
// change, each carrying its own copy of the rows of its database.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "pkg/db/separated/find_db.h"
#include "pkg/model/schema/measurement.h"
#include "platform/error.h"
#include "platform/text_enum.h"
#include "platform/time.h"

namespace vantrel::app::uploader {

// The status word of one row of the table.
using MeasurementProgressStatus = TextEnum<struct MeasurementProgressStatusTag>;
// The completion has been sent, or nothing is left to upload.
inline constexpr MeasurementProgressStatus::Constant kStatusUploaded{"uploaded"};
// "uploaded" for a data-only export.
inline constexpr MeasurementProgressStatus::Constant kStatusUploadedDataOnly{"uploaded (data only)"};
// Data is left to upload; shown with the byte count.
inline constexpr MeasurementProgressStatus::Constant kStatusUploading{"uploading"};
// Left out by the user's measurement selection.
inline constexpr MeasurementProgressStatus::Constant kStatusExcluded{"excluded"};
// Was "uploading" when its database ended with an error or by cancellation,
// or its data cannot be sent (its own error ends the database).
inline constexpr MeasurementProgressStatus::Constant kStatusAborted{"aborted"};
// The measurement's validation "TRASHED", "REMOVED", "BROKEN".
inline constexpr MeasurementProgressStatus::Constant kStatusTrashed{"trashed"};
inline constexpr MeasurementProgressStatus::Constant kStatusRemoved{"removed"};
inline constexpr MeasurementProgressStatus::Constant kStatusBroken{"broken"};

struct MeasurementProgress {
  std::string Uuid;  // 36 characters
  // The measurement's own base time (the first of its type); zero when none.
  vantrel::Time BaseTime;
  int64_t TotalDataSize = 0;  // bytes still to upload, while "uploading"
  MeasurementProgressStatus Status;
};

struct Progress {
  separated::DBMeta DBMeta;
  // Keyed by the measurement UUID's 36-character text.
  std::map<std::string, MeasurementProgress> Measurements;
  Error Err;  // what ended this database, or none
};

// The status and byte count of a measurement: "uploaded" once its completion
// was sent; its validation lower-cased when "BROKEN", "REMOVED" or
// "TRASHED"; else "uploading" with the bytes left (those held back by
// "Hold" or "Export" sequences when all that is left is held back), or
// "uploaded" when nothing is left. Sequence totals whose sums leave the
// range of a byte count are an error that names the measurement.
Result<std::pair<MeasurementProgressStatus, int64_t>> MakeMeasurementProgressStatus(bool upload_even_if_suspended,
                                                                                    bool upload_even_if_pending_export,
                                                                                    const schema::Measurement& m);

// MakeMeasurementProgressStatus, with "uploaded" turned "uploaded (data
// only)" for a data-only store.
Result<std::pair<MeasurementProgressStatus, int64_t>> ProgressStatus(bool data_only, bool upload_even_if_suspended,
                                                                     bool upload_even_if_pending_export,
                                                                     const schema::Measurement& m);

}  // namespace vantrel::app::uploader
