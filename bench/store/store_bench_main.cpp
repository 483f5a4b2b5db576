// The store benchmark: the entity layer's writes and the SQLite store's reads
// on real SQLite files in the temporary directory, opened with the store's
// connection settings, each figure next to the same statements run directly
// through the sqlite3 C API in the same run, and their ratio (entity time
// over direct time; 1.00 is no overhead).
//
//   vantrel_store_bench [--chunks 100000] [--chunk-kib 4] [--batch 1000]
//                       [--sequences 10000] [--delete-batch 256] [--rounds 3]
//                       [--list-chunks 1000000] [--read-batches 10000] [--measurements 10000]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/store/store_bench.h"

namespace {

[[noreturn]] void Usage(std::string_view problem) {
  std::fprintf(stderr, "vantrel_store_bench: %.*s\n", static_cast<int>(problem.size()), problem.data());
  std::fprintf(stderr,
               "usage: vantrel_store_bench [--chunks N] [--chunk-kib N] [--batch N] [--sequences N] "
               "[--delete-batch N] [--rounds N] [--list-chunks N] [--read-batches N] [--measurements N]\n");
  std::exit(2);
}

size_t Positive(std::string_view flag, const char* text) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || v == 0 || text[0] == '-') Usage(std::string(flag) + " needs a positive number");
  return static_cast<size_t>(v);
}

}  // namespace

int main(int argc, char** argv) {
  vantrel::bench::StoreOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) Usage(std::string(flag) + " needs a value");
    const char* value = argv[++i];
    if (flag == "--chunks") {
      options.chunks = Positive(flag, value);
    } else if (flag == "--chunk-kib") {
      options.chunk_kib = Positive(flag, value);
    } else if (flag == "--batch") {
      options.batch = Positive(flag, value);
    } else if (flag == "--sequences") {
      options.sequences = Positive(flag, value);
    } else if (flag == "--delete-batch") {
      options.delete_batch = Positive(flag, value);
    } else if (flag == "--list-chunks") {
      options.list_chunks = Positive(flag, value);
    } else if (flag == "--read-batches") {
      options.read_batches = Positive(flag, value);
    } else if (flag == "--measurements") {
      options.measurements = Positive(flag, value);
    } else if (flag == "--rounds") {
      options.rounds = static_cast<int>(Positive(flag, value));
    } else {
      Usage("unknown flag " + std::string(flag));
    }
  }
  vantrel::bench::PrintHeader();
  vantrel::bench::RunWriteScenarios(options);
  vantrel::bench::RunReadScenarios(options);
  return 0;
}
