// sample_export: writes a small export zip for the demo, holding one
// complete measurement and one data-only supplement in JSON-file stores and
// one complete measurement in a SQLite store, for the given server.
//
//   sample_export SERVER-URL OUT.zip
#include <iostream>
#include <string>

#include "tests/support/export_tree.h"
#include "tests/support/sample_store.h"
#include "tests/support/sqlite_export.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

using namespace vantrel;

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
    // One complete measurement and, an hour later, a data-only supplement.
    test::WriteJsonStore(
        test::JsonStoreDir(tmp.Path(), server, project, "20240102_030405.678"),
        test::SampleStore(
            {.sequences = 3, .chunks = 25, .chunk_size = 4096, .base_time = kStart, .name = "demo measurement"}));
    test::WriteJsonStore(
        test::JsonStoreDir(tmp.Path(), server, project, "20240102_040000.000"),
        test::SampleStore({.complete = false, .sequences = 1, .chunks = 10, .chunk_size = 4096,
                           .base_time = kStart + 3600'000'000'000}));
    // Half an hour later, a measurement of an edge that keeps a SQLite store.
    test::WriteSqliteStore(
        test::JsonStoreDir(tmp.Path(), server, project, "edge.db"),
        {.measurements = {test::SqliteFromJson(test::SampleStore({.sequences = 2, .chunks = 20, .chunk_size = 4096,
                                                                  .base_time = kStart + 1800'000'000'000,
                                                                  .name = "demo sqlite measurement"}))}});
    test::WriteZipOfTree(argv[2], tmp.Path());
  } catch (const std::exception& e) {
    std::cerr << "sample_export: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
