// One run of the real command, as a user starts it: `vantrel upload` on an
// export zip (any export: JSON-file or SQLite stores), with its real waits
// and its real extraction, against the fake corvane server in counting mode
// on the port that the export names. What the server saw and what the
// process used are the figures.
//
//   CommandRun run{.vantrel = VANTREL_BINARY, .zip = "export.zip", .work_dir = "/tmp", .concurrency = 3};
//   CommandFigures f = RunCommand(run);
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/request_timeline.h"

namespace vantrel::bench {

struct CommandRun {
  std::string vantrel;   // the executable
  std::string zip;       // an export zip whose servers are all one http://127.0.0.1:PORT
  std::string work_dir;  // --work-dir
  uint64_t concurrency = 1;
  int64_t request_size = 1048576;
  std::chrono::milliseconds reply_delay{0};  // the server waits this long before it answers any request
};

// Resident memory of the process by kind, in bytes.
struct ResidentSplit {
  int64_t anonymous = 0;  // heap, stacks and other private memory
  int64_t file = 0;       // mapped files: the program and its libraries
  int64_t shared = 0;     // shared memory, e.g. the SQLite store's WAL index on a tmpfs
};

struct CommandFigures {
  int exit_code = -1;
  std::string error;             // standard error of the command
  double wall_seconds = 0;       // from the start of the process to its end
  double unpack_seconds = 0;     // from the start to the first request: extraction and opening
  double window_seconds = 0;     // the union of the windows in which each measurement's batches flow
  int64_t chunk_bytes = 0;       // chunks the server took, each with its 4-byte length prefix
  int64_t chunk_body_bytes = 0;  // bytes of the chunk requests' bodies: the compressed batches
  uint64_t requests = 0;
  uint64_t chunk_requests = 0;
  uint64_t measurements = 0;             // measurements on the server afterwards
  size_t refused_bodies = 0;             // bodies that failed the server's checks
  int64_t peak_rss = 0;                  // of the command's process, in bytes (its high-water mark)
  ResidentSplit at_peak;                 // of the sample (every 5 ms) with the most resident memory
  std::vector<DatabaseSplit> databases;  // the run's time as the server saw it
};

// The export's databases: the distinct "server/project/store" prefixes of
// its entries. Throws when the zip cannot be read.
std::vector<std::string> ExportDatabases(const std::string& zip);

// The server URL that the export names ("http://127.0.0.1:PORT"). Throws
// when the export names none, several, or one that is not local HTTP.
std::string ExportServerUrl(const std::string& zip);

// Runs the command once against a new counting server. Throws when the
// process cannot be started or the server cannot listen.
CommandFigures RunCommand(const CommandRun& run);

// Seconds that `unzip -q` takes to unpack the zip into a new directory below
// `work_dir` (removed afterwards); negative when there is no unzip.
double UnzipSeconds(const std::string& zip, const std::string& work_dir);

}  // namespace vantrel::bench
