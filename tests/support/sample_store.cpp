/*
 * Builds a JsonStore in memory from a SampleShape: one base time, sequences whose chunk numbers
 * run on across the store, and state data for a complete shape.
 */
#include "tests/support/sample_store.h"

#include <utility>
#include <vector>

#include "tests/support/chunk_blobs.h"

namespace vantrel::test {

JsonStore SampleStore(const SampleShape& shape) {
  JsonStore s;
  s.measurement = shape.measurement;
  s.base_times = {BaseTimeFile{.id = 1, .time = shape.base_time, .type = "EDGE_RTC", .uploaded = false}};
  uint32_t number = 0;
  for (int i = 0; i < shape.sequences; ++i) {
    std::vector<ChunkFile> files;
    for (int c = 0; c < shape.chunks; ++c) {
      files.push_back({static_cast<uint64_t>(c + 1),
                       ChunkBlob(number, shape.chunk_size + 10 * static_cast<size_t>(c), static_cast<uint64_t>(i + 1))});
      ++number;
    }
    // The inner loop leaves number one past this sequence's last chunk, so with 3 chunks each the
    // sequences get 2, 5 and so on.
    SequenceDir dir(Uuid::New(), files, static_cast<uint32_t>(shape.chunks), number - 1);
    if (shape.complete) dir.state = StateOf(files);
    s.sequences.push_back(std::move(dir));
  }
  if (shape.complete) {
    MeasurementState st;
    st.name = shape.name;
    st.ended = true;
    st.collection_state = "COMPLETED";
    s.state = st;
  }
  return s;
}

}  // namespace vantrel::test
