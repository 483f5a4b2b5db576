// Upload throughput and memory, in two modes.
//
// Engine mode (the default): synthetic JSON-file stores (a few measurements
// with many chunks, then many small measurements) are merged into one store
// and uploaded by the engine with shortened waits to the fake corvane server,
// which runs in a child process so that the peak memory measured is the
// engine's own. Next to each figure stands zlib level 1 (one thread) of the
// same length-prefixed chunk bytes, in the same batches, measured in the same
// run, and the bytes it makes beside those on the wire. Data throughput
// counts from the first chunk read to the last chunk deletion (that is, from
// the first to the last chunk request), so the fixed waits do not hide it.
// Right after each JSON-file run, the same data is uploaded from one SQLite
// store and its throughput is shown next to the JSON-file figure of that run.
// Each store is written and uploaded in a child process of its own, so that
// no earlier run's resident memory counts in a peak.
//
// Command mode: `vantrel upload` itself on an export zip, with its real
// waits and extraction, against the fake server in counting mode (see
// command_run.h); beside it `unzip -q` of the same zip. Each run's time is
// split per database into its parts as the server saw them (see
// request_timeline.h). Without --zip the export of a scenario (--scenario,
// default "big") is written and zipped first, as JSON-file stores (one per
// measurement) or as one SQLite store holding them all (--store-kind
// sqlite); --zip takes any export zip whose stores name one server at
// http://127.0.0.1:PORT. --reply-delay-ms makes the server wait before every
// reply, as a slow server does.
//
//   vantrel_bench [--mode engine] [--store-mib 512] [--concurrency 1,3] [--request-size 1048576]
//                 [--chunk-kib 32] [--big 6] [--small 200] [--downtime-ms 10] [--pause-ms 100]
//                 [--log debug]
//   vantrel_bench --mode command [--zip EXPORT.zip | [--scenario big] [--store-kind json] [--store-mib 2048]
//                 [--big 6] [--small 200] [--chunk-kib 32] [--keep-zip PATH]]
//                 [--concurrency 1,3] [--request-size 1048576] [--reply-delay-ms 0] [--vantrel PATH]
//
// Scenarios are the list in scenarios.cpp: a scenario is stores of a shape.
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/upload_bench.h"
#include "pkg/log/log.h"
#include "platform/malloc_arenas.h"

namespace vantrel::bench {
namespace {

std::vector<uint64_t> ParseList(const std::string& text) {
  std::vector<uint64_t> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(std::stoull(item));
  return out;
}

UploadOptions ParseArgs(int argc, char** argv) {
  UploadOptions o;
  std::string command_only;  // the last flag given that only the command mode reads
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "--mode") {
      o.mode = value;
    } else if (flag == "--zip") {
      o.zip = value;
    } else if (flag == "--keep-zip") {
      o.keep_zip = value;
    } else if (flag == "--scenario") {
      o.scenario = value;
      command_only = flag;
    } else if (flag == "--store-kind") {
      o.store_kind = value;
      command_only = flag;
    } else if (flag == "--reply-delay-ms") {
      o.reply_delay_ms = std::stoll(value);
      command_only = flag;
    } else if (flag == "--vantrel") {
      o.vantrel = value;
    } else if (flag == "--store-mib") {
      o.store_mib = std::stoll(value);
    } else if (flag == "--concurrency") {
      o.concurrency = ParseList(value);
    } else if (flag == "--request-size") {
      o.request_size = std::stoll(value);
    } else if (flag == "--chunk-kib") {
      o.chunk_kib = std::stoull(value);
    } else if (flag == "--big") {
      o.big = std::stoi(value);
    } else if (flag == "--small") {
      o.small = std::stoi(value);
    } else if (flag == "--downtime-ms") {
      o.downtime_ms = std::stoll(value);
    } else if (flag == "--pause-ms") {
      o.pause_ms = std::stoll(value);
    } else if (flag == "--log") {
      o.debug = value == "debug";
    } else {
      throw std::invalid_argument("unknown flag " + flag);
    }
  }
  if (o.store_mib < 0 || o.big < 0 || o.small < 0 || o.chunk_kib == 0 || o.request_size <= 0) {
    throw std::invalid_argument("sizes and counts must be positive (--big and --small may be 0)");
  }
  for (uint64_t n : o.concurrency) {
    if (n == 0) throw std::invalid_argument("--concurrency takes whole numbers from 1");
  }
  if (o.mode != "engine" && o.mode != "command") throw std::invalid_argument("--mode is engine or command");
  if (o.mode == "engine" && !command_only.empty()) throw std::invalid_argument(command_only + " is for --mode command");
  if (o.scenario != "big" && o.scenario != "small") throw std::invalid_argument("--scenario is big or small");
  if (o.store_kind != "json" && o.store_kind != "sqlite") throw std::invalid_argument("--store-kind is json or sqlite");
  if (o.reply_delay_ms < 0) throw std::invalid_argument("--reply-delay-ms may not be negative");
  return o;
}

int Main(int argc, char** argv) {
  UploadOptions o = ParseArgs(argc, argv);
  log::CurrentLevel = o.debug ? log::LogLevel::Debug : log::LogLevel::Warn;
  return o.mode == "engine" ? EngineMode(o) : CommandMode(o);
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  vantrel::CapMallocArenas();  // as the command does, so that the engine's peak is the command's
  try {
    return vantrel::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vantrel_bench: " << e.what() << "\n";
    return 1;
  }
}
