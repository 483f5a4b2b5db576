/*
 * Turns the benchmark's options into store shapes, then writes the stores as JSON directories or
 * as rows of one SQLite file. Both writers walk stores, sequences and chunks in the same order and
 * derive names, base times and blobs from the same counters, which keeps the two formats
 * comparable. The sizes in the heading are computed from the shapes alone, without reading a file.
 */
#include "bench/scenarios.h"

#include <unistd.h>

#include <fstream>

#include <fmt/format.h>

#include "tests/support/chunk_blobs.h"
#include "tests/support/export_tree.h"
#include "tests/support/sqlite_export.h"

namespace vantrel::bench {

namespace fs = std::filesystem;

std::vector<Scenario> Scenarios(const UploadOptions& o) {
  const size_t chunk = o.chunk_kib * 1024;
  // store_mib is the total for all big stores, shared out evenly between them; the guard avoids a
  // division by zero when none are asked for.
  const int64_t per_store = o.big > 0 ? o.store_mib * 1024 * 1024 / o.big : 0;
  Scenario big{"big", {}};
  for (int i = 0; i < o.big; ++i) {
    // Division rounds down, so a store may fall a little short of its share: 256 MiB per store in
    // 64 KiB chunks gives 128 MiB / 64 KiB = 2048 chunks in each of the two sequences.
    big.stores.push_back({.sequences = 2,
                          .chunks_per_sequence = static_cast<int>(per_store / 2 / static_cast<int64_t>(chunk)),
                          .chunk_size = chunk});
  }
  Scenario small{"small", {}};
  for (int i = 0; i < o.small; ++i)
    small.stores.push_back({.sequences = 1, .chunks_per_sequence = 8, .chunk_size = 4096});
  return {big, small};
}

int64_t FramedBytes(const Scenario& s) {
  int64_t total = 0;
  for (const auto& st : s.stores) {
    // Widened before multiplying, so a large scenario does not overflow int; 8 chunks of 4096
    // bytes count as 8 * 4100 = 32800.
    total += static_cast<int64_t>(st.sequences) * st.chunks_per_sequence * static_cast<int64_t>(st.chunk_size + 4);
  }
  return total;
}

void PrintScenario(const Scenario& sc) {
  // The first store stands for all of them, so the scenario must hold at least one.
  const auto& first = sc.stores.front();
  fmt::print("\n{}: {} measurements x {} sequences x {} chunks of {} bytes, {:.1f} MiB framed\n", sc.name,
             sc.stores.size(), first.sequences, first.chunks_per_sequence, first.chunk_size, FramedBytes(sc) / kMiB);
}

std::vector<fs::path> WriteScenario(const fs::path& root, const std::string& url, const Scenario& sc) {
  std::vector<fs::path> dirs;
  int index = 0;
  for (const StoreSpec& spec : sc.stores) {
    ++index;
    test::JsonStore js;
    js.base_times.push_back(
        {.id = 1, .time = 1'700'000'000'000'000'000 + index * 1'000'000'000LL, .type = "EDGE_RTC", .uploaded = false});
    js.state = test::MeasurementState{};
    js.state->name = fmt::format("bench {}", index);
    js.state->description = "synthetic";
    js.state->ended = true;
    for (int s = 0; s < spec.sequences; ++s) {
      uint32_t n = static_cast<uint32_t>(spec.chunks_per_sequence);
      test::SequenceDir dir(Uuid::New(), {}, n, n);
      dir.state =
          test::SequenceState{.upload_method = "Auto", .total_chunk_size = n * spec.chunk_size, .total_chunk_count = n};
      js.sequences.push_back(std::move(dir));
    }
    // One store a second from midnight on: a valid time of day for every
    // index, or the export scanner passes the directory over.
    const std::string stamp =
        fmt::format("20240102_{:02}{:02}{:02}.000", index / 3600 % 24, index / 60 % 60, index % 60);
    // The sequence directories have to exist before the chunk loop, since opening an ofstream
    // creates no directory.
    fs::path d = test::WriteJsonStore(test::JsonStoreDir(root, url, kProject, stamp), js);
    uint64_t id = 0;
    for (const auto& seq : js.sequences) {
      for (int c = 0; c < spec.chunks_per_sequence; ++c) {
        ++id;
        std::string blob = test::ChunkBlob(static_cast<uint32_t>(id), spec.chunk_size, index);
        std::ofstream(d / seq.uuid.String() / (std::to_string(id) + ".pbstream"), std::ios::binary)
            .write(blob.data(), static_cast<std::streamsize>(blob.size()));
      }
    }
    dirs.push_back(d);
  }
  sync();  // an unpacked export is on disk before the upload starts; no writeback during the run
  return dirs;
}

fs::path WriteSqliteScenario(const fs::path& root, const std::string& url, const Scenario& sc) {
  const fs::path file = test::JsonStoreDir(root, url, kProject, "edge.db");
  test::SqliteStoreWriter w(file);
  int index = 0;
  for (const StoreSpec& spec : sc.stores) {
    ++index;
    test::SqliteMeasurement m;
    m.name = fmt::format("bench {}", index);
    m.description = "synthetic";
    m.ended = true;
    w.AddMeasurement(m);
    w.AddBaseTime(m.uuid, {.time = 1'700'000'000'000'000'000 + index * 1'000'000'000LL, .type = "EDGE_RTC"});
    // Ids restart at 1 for each measurement and run on across its sequences, as in WriteScenario:
    // with 8 chunks per sequence, the second begins at 9. Id and index select the blob, so both
    // must advance alike in the two writers.
    uint64_t id = 0;
    for (int s = 0; s < spec.sequences; ++s) {
      const uint32_t n = static_cast<uint32_t>(spec.chunks_per_sequence);
      test::SqliteSequence seq{.total_data_points = n, .expected_final_sequence_number = n};
      w.AddSequence(m.uuid, seq);
      for (int c = 0; c < spec.chunks_per_sequence; ++c) {
        ++id;
        w.AddChunk(seq.uuid, test::ChunkBlob(static_cast<uint32_t>(id), spec.chunk_size, index));
      }
    }
  }
  // Closed before sync, which can only flush what has already been handed to the kernel.
  w.Close();
  sync();
  return file;
}

}  // namespace vantrel::bench
