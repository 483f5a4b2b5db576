// The edge daemon's state files beside a JSON-file store: what it knows of
// the measurement (".kestrad-state.json" in the store directory) and of each
// sequence (".kestrad-seq-state.json" in the sequence directory).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pkg/db/jsondb/json_fields.h"
#include "platform/json_writer.h"

namespace vantrel::internal::jsondb {

inline constexpr std::string_view kStateFile = ".kestrad-state.json";
inline constexpr std::string_view kSeqStateFile = ".kestrad-seq-state.json";

struct KestradStateRecord {
  std::string name;
  std::string description;
  std::optional<nlohmann::json> tag;  // left out when absent
  bool ended = false;
  std::string collection_state;  // empty: not set
  std::string validation;        // empty reads as "VALID"
  bool id_uploaded = false;
  bool name_and_description_uploaded = false;
  bool ended_uploaded = false;
  bool tag_uploaded = false;
  bool completed_uploaded = false;

  void Encode(JsonWriter& w) const;
  void Decode(vantrel::jsondb::FieldReader& r);
};

struct KestradSeqStateRecord {
  std::string upload_method;  // empty reads as "Auto"
  uint64_t total_chunk_size = 0;
  uint64_t total_chunk_count = 0;

  void Encode(JsonWriter& w) const;
  void Decode(vantrel::jsondb::FieldReader& r);
};

}  // namespace vantrel::internal::jsondb
