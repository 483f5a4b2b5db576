// What the two modes of the upload benchmark share: the options, the
// project of the synthetic exports, the memory bound a run is held to, and
// the modes themselves (engine_mode.cpp, command_mode.cpp); main parses the
// flags and calls one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/uuid.h"

namespace vantrel::bench {

inline const Uuid kProject = *Uuid::Parse("5a1c2d3e-4f50-4162-8374-8596a7b8c9d0");
inline constexpr double kMiB = 1024.0 * 1024.0;

struct UploadOptions {
  std::string mode = "engine";      // or "command"
  std::string zip;                  // command mode: the export to upload; empty: a scenario's, written
  std::string keep_zip;             // command mode: where to keep the zip it writes
  std::string scenario = "big";     // command mode: the scenario whose export it writes, "big" or "small"
  std::string store_kind = "json";  // command mode: that export's stores, "json" (one per measurement) or "sqlite"
  int64_t reply_delay_ms = 0;       // command mode: how long the server waits before each reply
  std::string vantrel = VANTREL_BINARY;
  int64_t store_mib = 512;
  std::vector<uint64_t> concurrency{1, 3};
  int64_t request_size = 1048576;
  size_t chunk_kib = 32;
  int big = 6;
  int small = 200;
  int64_t downtime_ms = 10;
  int64_t pause_ms = 100;
  bool debug = false;  // the engine's debug lines on standard output
};

// The resident memory a run may reach with `concurrency` workers, in bytes.
inline double MemoryBound(const UploadOptions& o, uint64_t concurrency) {
  return 3.0 * static_cast<double>(o.request_size) * static_cast<double>(concurrency) + 32 * kMiB;
}

// The engine on merged JSON-file stores and on one SQLite store, beside zlib.
int EngineMode(const UploadOptions& o);
// `vantrel upload` on an export zip, beside `unzip -q`.
int CommandMode(const UploadOptions& o);

}  // namespace vantrel::bench
