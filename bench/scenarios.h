// The synthetic exports of the upload benchmark: a scenario is a list of
// stores of one measurement each, of one shape, written as JSON-file stores
// under an export tree or as one SQLite store holding them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/upload_bench.h"

namespace vantrel::bench {

// One synthetic store of one measurement, and how to cut it like the engine.
struct StoreSpec {
  int sequences = 1;
  int chunks_per_sequence = 0;
  size_t chunk_size = 0;
};

struct Scenario {
  std::string name;
  std::vector<StoreSpec> stores;
};

// The scenarios, each a list of stores of one shape: "big" (also the
// export of command mode), then "small".
std::vector<Scenario> Scenarios(const UploadOptions& o);

// The chunk bytes of the scenario, each chunk with its 4-byte length prefix.
int64_t FramedBytes(const Scenario& s);

// The scenario's heading line.
void PrintScenario(const Scenario& sc);

// Writes the stores of a scenario under `root`: measurement and sequence
// files through the test builder, chunk files one by one so that no more
// than one blob is held at a time. Returns the store directories.
std::vector<std::filesystem::path> WriteScenario(const std::filesystem::path& root, const std::string& url,
                                                 const Scenario& sc);

// The same measurements, sequences and chunk bytes as WriteScenario, in one
// SQLite store as an edge daemon keeps them, written row by row.
std::filesystem::path WriteSqliteScenario(const std::filesystem::path& root, const std::string& url,
                                          const Scenario& sc);

}  // namespace vantrel::bench
