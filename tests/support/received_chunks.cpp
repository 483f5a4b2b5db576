/*
 * Turns a store's chunks into one ordered blob list per sequence and compares each with what the
 * fake server received; the store overloads only convert and delegate.
 */
#include "tests/support/received_chunks.h"

#include <fmt/format.h>

namespace vantrel::test {

ChunksBySequence ChunksOf(const JsonStore& store) {
  ChunksBySequence out;
  for (const SequenceDir& s : store.sequences) {
    // Creates the entry even for a sequence without chunks, so that it is compared too, as an
    // empty list.
    std::vector<std::string>& blobs = out[s.uuid];
    for (const ChunkFile& c : s.chunks) blobs.push_back(c.blob);
  }
  return out;
}

ChunksBySequence ChunksOf(const SqliteMeasurement& m) {
  ChunksBySequence out;
  for (const SqliteSequence& s : m.sequences) out[s.uuid] = s.chunks;
  return out;
}

std::string ChunksReceivedOtherwise(const FakeCorvaneApi& api, const Uuid& measurement, const ChunksBySequence& want) {
  std::string out;
  // Only sequences in `want` are looked up, so an extra one on the server goes unreported.
  for (const auto& [sequence, blobs] : want) {
    const std::vector<std::string> got = api.ReceivedChunks(measurement.String(), sequence.String());
    if (got == blobs) continue;
    // With 3 against 3 the counts explain nothing, hence the added words; 2 against 3 speaks for
    // itself.
    out += fmt::format("sequence {}: received {} chunks, the store holds {}{}\n", sequence.String(), got.size(),
                       blobs.size(), got.size() == blobs.size() ? " others or in another order" : "");
  }
  return out;
}

std::string ChunksReceivedOtherwise(const FakeCorvaneApi& api, const JsonStore& store) {
  return ChunksReceivedOtherwise(api, store.measurement, ChunksOf(store));
}

std::string ChunksReceivedOtherwise(const FakeCorvaneApi& api, const SqliteMeasurement& m) {
  return ChunksReceivedOtherwise(api, m.uuid, ChunksOf(m));
}

}  // namespace vantrel::test
