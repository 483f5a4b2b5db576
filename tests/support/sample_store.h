// One measurement's JSON-file store with recorder-like chunk data, for the
// end-to-end tests and the demo export: a base time, some sequences of
// chunks and, for a complete export, the edge daemon's state files.
//
//   test::JsonStore s = test::SampleStore({.measurement = m, .complete = false, .sequences = 1});
//   test::WriteJsonStore(test::JsonStoreDir(root, url, project), s);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/export_tree.h"

namespace vantrel::test {

struct SampleShape {
  Uuid measurement = Uuid::New();
  // With the state files: named, ended and "COMPLETED". Without them the
  // export is a data-only supplement.
  bool complete = true;
  int sequences = 2;
  int chunks = 3;  // per sequence, numbered on across the sequences
  // Chunk c of every sequence holds chunk_size + 10 * c bytes.
  size_t chunk_size = 200;
  int64_t base_time = 1704164645678000000;  // 2024-01-02T03:04:05.678Z, Unix nanoseconds
  std::string name = "run";
};

JsonStore SampleStore(const SampleShape& shape);

}  // namespace vantrel::test
