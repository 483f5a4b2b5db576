// A measurement with its base times and sequences, as a store hands it out:
// a new value owned by the caller, which later store calls never change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/model/schema/base_time.h"
#include "pkg/model/schema/enums.h"
#include "pkg/model/schema/sequence.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::schema {

// Which measurement steps have been recorded as done on the server.
struct UploadingStatus {
  bool IDUploaded = false;  // created under the measurement's UUID
  bool NameAndDescriptionUploaded = false;
  bool EndedUploaded = false;
  bool TagUploaded = false;
  bool CompletedUploaded = false;
};

// The byte totals of a measurement's sequences.
struct MeasurementDataSize {
  int64_t total = 0;           // all sequences
  int64_t held = 0;            // sequences whose upload method is "Hold"
  int64_t pending_export = 0;  // sequences whose upload method is "Export"
};

struct Measurement {
  Uuid UUID;
  Uuid EdgeUUID;
  std::string Name;
  std::string Description;
  // An opaque value of any JSON kind, carried unchanged between store and
  // record; null means absent. Integers keep their exact value.
  nlohmann::json Tag;
  // Which of the measurement's base times is its own.
  schema::BaseTimeType BaseTimeType;
  bool Ended = false;
  schema::CollectionState CollectionState;
  UploadingStatus Status;
  schema::Validation Validation;
  std::vector<schema::BaseTime> BaseTimes;  // in the store's order
  std::vector<Sequence> Sequences;          // in the store's order
  bool ReadyToUploadNameAndDescription = false;  // set by no store, read by nothing

  // The first entry of BaseTimes whose type equals BaseTimeType: a pointer
  // into this record's own list, or null when there is none.
  const schema::BaseTime* BaseTime() const;
  schema::BaseTime* BaseTime();

  // Sums of TotalChunkSize over the sequences (absent counts as 0); an
  // error when a total or a sum leaves the signed 64-bit range.
  Result<MeasurementDataSize> DataSize() const;
  // Sum of TotalChunkCount over the sequences (absent counts as 0); an
  // error likewise.
  Result<int64_t> ChunkCount() const;
};

}  // namespace vantrel::schema
