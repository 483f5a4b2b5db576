// Change sets: an absent field leaves the stored value unchanged, a present
// one is written.
#pragma once

#include <cstdint>
#include <optional>

#include "pkg/model/schema/enums.h"
#include "platform/time.h"

namespace vantrel::schema {

struct MeasurementUpdate {
  std::optional<schema::BaseTimeType> BaseTimeType;
  std::optional<bool> Ended;
  // A present empty text sets the state to not set.
  std::optional<schema::CollectionState> CollectionState;
  std::optional<bool> IDUploaded;
  std::optional<bool> NameAndDescriptionUploaded;
  std::optional<bool> EndedUploaded;
  std::optional<bool> TagUploaded;
  std::optional<bool> CompletedUploaded;
  std::optional<schema::Validation> Validation;
};

struct SequenceUpdate {
  std::optional<uint32_t> TotalDataPoints;
  std::optional<uint32_t> ExpectedFinalSequenceNumber;
  std::optional<schema::UploadMethod> UploadMethod;
  std::optional<uint64_t> TotalChunkSize;
  std::optional<uint64_t> TotalChunkCount;
};

struct BaseTimeUpdate {
  std::optional<vantrel::Time> BaseTime;
  std::optional<bool> Uploaded;
};

}  // namespace vantrel::schema
