// Builders of JSON-file export trees for tests: stores written file by file
// in the edge daemon's own layout (with or without its state files), placed
// under root/<escaped server>/<project>/<timestamp> as an export holds them.
// The files are written with the JSON library, independently of the store's
// own writer. Failures throw.
//
//   TempDir tmp;
//   JsonStore store;
//   store.sequences.emplace_back(Uuid::New(), std::vector<ChunkFile>{{1, "abc"}});
//   auto dir = WriteJsonStore(JsonStoreDir(tmp.Path(), "http://127.0.0.1:8080", project), store);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/uuid.h"

namespace vantrel::test {

struct ChunkFile {
  uint64_t id = 0;
  std::string blob;
};

struct BaseTimeFile {
  int64_t id = 0;
  int64_t time = 0;  // Unix nanoseconds
  std::string type = "EDGE_RTC";
  bool uploaded = false;
};

// ".kestrad-seq-state.json".
struct SequenceState {
  std::string upload_method = "Auto";
  uint64_t total_chunk_size = 0;
  uint64_t total_chunk_count = 0;
};

struct SequenceDir {
  explicit SequenceDir(Uuid uuid = Uuid::New(), std::vector<ChunkFile> chunks = {},
                       uint32_t total_data_points = 0, uint32_t expected_final_sequence_number = 0)
      : uuid(uuid),
        total_data_points(total_data_points),
        expected_final_sequence_number(expected_final_sequence_number),
        chunks(std::move(chunks)) {}

  Uuid uuid;
  uint32_t total_data_points;
  uint32_t expected_final_sequence_number;
  std::vector<ChunkFile> chunks;
  // Written when present.
  std::optional<SequenceState> state;
};

// ".kestrad-state.json".
struct MeasurementState {
  std::string name;
  std::string description;
  nlohmann::json tag;  // left out when null
  bool ended = false;
  std::string collection_state;
  std::string validation = "VALID";
  bool id_uploaded = false;
  bool name_and_description_uploaded = false;
  bool ended_uploaded = false;
  bool tag_uploaded = false;
  bool completed_uploaded = false;
};

struct JsonStore {
  Uuid measurement = Uuid::New();
  Uuid edge = Uuid::New();
  std::string base_time_type = "EDGE_RTC";
  std::vector<BaseTimeFile> base_times;
  std::vector<SequenceDir> sequences;
  // Written when present; without it the export is data-only.
  std::optional<MeasurementState> state;
};

// The state of a sequence whose totals match its chunk files.
SequenceState StateOf(const std::vector<ChunkFile>& chunks, std::string upload_method = "Auto");

// The level-1 directory name of a server URL: the first "://" becomes "+",
// the next ":" "#" ("http://127.0.0.1:8080" -> "http+127.0.0.1#8080").
std::string EscapeServerUrl(std::string_view url);

// root/<escaped server>/<project>/<timestamp>, not created.
std::filesystem::path JsonStoreDir(const std::filesystem::path& root, std::string_view server_url,
                                   const Uuid& project,
                                   std::string_view timestamp = "20240102_030405.678");

// Writes the store's files into `dir` (created with its parents); returns
// `dir`.
std::filesystem::path WriteJsonStore(const std::filesystem::path& dir, const JsonStore& store);

// Writes `text` to `path`, creating its parent directories.
void WriteTextFile(const std::filesystem::path& path, std::string_view text);
// The whole file, or throws.
std::string ReadTextFile(const std::filesystem::path& path);

}  // namespace vantrel::test
