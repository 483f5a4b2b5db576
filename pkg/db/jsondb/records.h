// The records of the store's own files, "measurement.json" and
// "sequence.json", in their on-disk form, and the names of the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/db/jsondb/json_fields.h"
#include "platform/json_writer.h"

namespace vantrel::jsondb {

inline constexpr std::string_view kMeasurementFile = "measurement.json";
inline constexpr std::string_view kSequenceFile = "sequence.json";
inline constexpr std::string_view kChunkSuffix = ".pbstream";

inline constexpr int64_t kMeasurementFormatVersion = 2;
inline constexpr int64_t kSequenceFormatVersion = 1;

struct BaseTimeRecord {
  int64_t id = 0;
  int64_t time = 0;  // Unix nanoseconds; 0 stands for the zero time
  std::string type;
  bool uploaded = false;

  void Encode(JsonWriter& w) const;
  void Decode(FieldReader& r);
};

struct MeasurementFile {
  int64_t format_version = 0;
  std::string measurement_uuid;
  std::string edge_uuid;
  std::string base_time_type;
  // Absent is written as null; an empty list as [].
  std::optional<std::vector<BaseTimeRecord>> base_times;

  void Encode(JsonWriter& w) const;
  void Decode(FieldReader& r);
};

struct SequenceFile {
  int64_t format_version = 0;
  std::string sequence_uuid;
  uint32_t total_data_points = 0;
  uint32_t expected_final_sequence_number = 0;

  void Encode(JsonWriter& w) const;
  void Decode(FieldReader& r);
};

// The id of a chunk file name: n".pbstream" where n is an unsigned 64-bit
// number in canonical decimal (no sign, no leading zeros), so that the file
// of every id found is the one the store opens for that id.
std::optional<uint64_t> ChunkIdFromFileName(std::string_view name);

// The file name of a chunk id.
std::string ChunkFileName(uint64_t id);

}  // namespace vantrel::jsondb
