// sample_export: writes a small export zip for the demo, holding one
// complete measurement and one data-only supplement for the given server.
//
//   sample_export SERVER-URL OUT.zip
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/chunk_blobs.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace {

using namespace vantrel;

// A measurement recorded on 2024-01-02 with `sequences` sequences of
// `chunks` chunks of 4 KiB each.
test::JsonStore Measurement(int64_t start_nanos, int sequences, int chunks, bool complete) {
  test::JsonStore s;
  s.base_times = {test::BaseTimeFile{.id = 1, .time = start_nanos, .type = "EDGE_RTC", .uploaded = false}};
  uint32_t number = 0;
  for (int i = 0; i < sequences; ++i) {
    std::vector<test::ChunkFile> files;
    for (int c = 0; c < chunks; ++c) files.push_back({static_cast<uint64_t>(c + 1), test::ChunkBlob(number++, 4096, i)});
    test::SequenceDir dir(Uuid::New(), files, static_cast<uint32_t>(chunks), number - 1);
    if (complete) dir.state = test::StateOf(files);
    s.sequences.push_back(std::move(dir));
  }
  if (complete) {
    test::MeasurementState st;
    st.name = "demo measurement";
    st.description = "written by sample_export";
    st.ended = true;
    st.collection_state = "COMPLETED";
    s.state = st;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sample_export SERVER-URL OUT.zip\n";
    return 2;
  }
  try {
    const std::string server = argv[1];
    const Uuid project = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
    test::TempDir tmp("sample-export");
    constexpr int64_t kStart = 1704164645678000000;  // 2024-01-02T03:04:05.678Z
    test::WriteJsonStore(test::JsonStoreDir(tmp.Path(), server, project, "20240102_030405.678"),
                         Measurement(kStart, 3, 25, true));
    test::WriteJsonStore(test::JsonStoreDir(tmp.Path(), server, project, "20240102_040000.000"),
                         Measurement(kStart + 3600'000'000'000, 1, 10, false));
    test::WriteZipOfTree(argv[2], tmp.Path());
  } catch (const std::exception& e) {
    std::cerr << "sample_export: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
