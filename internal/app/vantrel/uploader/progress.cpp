#include "internal/app/vantrel/uploader/progress.h"

namespace vantrel::app::uploader {

Result<std::pair<MeasurementProgressStatus, int64_t>> MakeMeasurementProgressStatus(bool upload_even_if_suspended,
                                                                                    bool upload_even_if_pending_export,
                                                                                    const schema::Measurement& m) {
  using Status = std::pair<MeasurementProgressStatus, int64_t>;
  if (m.Status.CompletedUploaded) return Status{kStatusUploaded, 0};
  if (m.Validation == schema::kValidationBroken) return Status{kStatusBroken, 0};
  if (m.Validation == schema::kValidationRemoved) return Status{kStatusRemoved, 0};
  if (m.Validation == schema::kValidationTrashed) return Status{kStatusTrashed, 0};
  // "VALID", and any other text a state file may hold: the engine uploads
  // such a measurement like a valid one. Totals out of range say nothing of
  // what is left: an error, never "uploaded".
  Result<schema::MeasurementDataSize> sums = m.DataSize();
  if (!sums) return Fail(Errorf("measurement `{:.8}`: {}", m.UUID.String(), sums.error()));
  const schema::MeasurementDataSize& size = *sums;
  int64_t excluded = 0;
  if (!upload_even_if_suspended) excluded += size.held;
  if (!upload_even_if_pending_export) excluded += size.pending_export;
  const int64_t left = size.total - excluded;
  if (left > 0) return Status{kStatusUploading, left};
  // All that is left is held back: it stays "uploading" with that size.
  if (excluded > 0) return Status{kStatusUploading, excluded};
  return Status{kStatusUploaded, 0};
}

Result<std::pair<MeasurementProgressStatus, int64_t>> ProgressStatus(bool data_only, bool upload_even_if_suspended,
                                                                     bool upload_even_if_pending_export,
                                                                     const schema::Measurement& m) {
  auto status = MakeMeasurementProgressStatus(upload_even_if_suspended, upload_even_if_pending_export, m);
  if (status && data_only && status->first == kStatusUploaded) status->first = kStatusUploadedDataOnly;
  return status;
}

}  // namespace vantrel::app::uploader
