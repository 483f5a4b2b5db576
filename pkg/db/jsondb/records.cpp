/*
 * Maps the store's records to and from JSON, and chunk ids to and from file names. Encode and
 * Decode of a record must use the same key strings, since fields are matched by name. Decode
 * returns nothing: failures gather in the FieldReader, where the caller looks for them.
 */
#include "pkg/db/jsondb/records.h"

#include <charconv>

namespace vantrel::jsondb {

void BaseTimeRecord::Encode(JsonWriter& w) const {
  w.BeginObject();
  w.Key("id");
  w.Int(id);
  w.Key("time");
  w.Int(time);
  w.Key("type");
  w.String(type);
  w.Key("uploaded");
  w.Bool(uploaded);
  w.EndObject();
}

void BaseTimeRecord::Decode(FieldReader& r) {
  r.Int("id", id);
  r.Int("time", time);
  r.String("type", type);
  r.Bool("uploaded", uploaded);
}

void MeasurementFile::Encode(JsonWriter& w) const {
  w.BeginObject();
  w.Key("format_version");
  w.Int(format_version);
  w.Key("measurement_uuid");
  w.String(measurement_uuid);
  w.Key("edge_uuid");
  w.String(edge_uuid);
  w.Key("base_time_type");
  w.String(base_time_type);
  w.Key("base_times");
  if (base_times) {
    w.BeginArray();
    for (const BaseTimeRecord& b : *base_times) b.Encode(w);
    w.EndArray();
  } else {
    w.Null();
  }
  w.EndObject();
}

void MeasurementFile::Decode(FieldReader& r) {
  r.Int("format_version", format_version);
  r.String("measurement_uuid", measurement_uuid);
  r.String("edge_uuid", edge_uuid);
  r.String("base_time_type", base_time_type);
  // With no array to read, base_times keeps its prior state, which is absent in a fresh record.
  if (const nlohmann::json* list = r.Array("base_times")) {
    // Made present before the loop, so that an empty list stays distinct from null and is written
    // back as [].
    base_times.emplace();
    base_times->reserve(list->size());
    for (const nlohmann::json& item : *list) {
      FieldReader item_reader(item);
      BaseTimeRecord b;
      b.Decode(item_reader);
      // Each item has a reader of its own; without this step a bad field inside an item would go
      // unnoticed by the caller of the outer reader.
      r.Note(item_reader.Err());
      base_times->push_back(std::move(b));
    }
  }
}

void SequenceFile::Encode(JsonWriter& w) const {
  w.BeginObject();
  w.Key("format_version");
  w.Int(format_version);
  w.Key("sequence_uuid");
  w.String(sequence_uuid);
  w.Key("total_data_points");
  w.Uint(total_data_points);
  w.Key("expected_final_sequence_number");
  w.Uint(expected_final_sequence_number);
  w.EndObject();
}

void SequenceFile::Decode(FieldReader& r) {
  r.Int("format_version", format_version);
  r.String("sequence_uuid", sequence_uuid);
  r.Uint32("total_data_points", total_data_points);
  r.Uint32("expected_final_sequence_number", expected_final_sequence_number);
}

std::optional<uint64_t> ChunkIdFromFileName(std::string_view name) {
  if (!name.ends_with(kChunkSuffix)) return std::nullopt;
  std::string_view digits = name.substr(0, name.size() - kChunkSuffix.size());
  // "0" passes, but "007" does not: ChunkFileName(7) gives "7.pbstream", which would be another
  // file.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  uint64_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Both tests are needed: 18446744073709551616 sets ec because it overflows, while "12a" parses
  // as 12 and is caught only because end stops at the "a".
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

std::string ChunkFileName(uint64_t id) { return std::to_string(id) + std::string(kChunkSuffix); }

}  // namespace vantrel::jsondb
