#include "tests/support/chunk_blobs.h"

#include <stdexcept>

#include "pkg/protos/agent/pb.h"

namespace vantrel::test {

namespace {

// A small deterministic generator (xorshift64).
struct Noise {
  uint64_t state;
  uint32_t Next(uint32_t below) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state % below);
  }
};

constexpr int kChannels = 16;

// One sample of the 16-bit channels, each a slow random walk, little-endian.
std::string Sample(Noise& noise, int16_t (&channels)[kChannels]) {
  std::string out(2 * kChannels, '\0');
  for (int c = 0; c < kChannels; ++c) {
    channels[c] = static_cast<int16_t>(channels[c] + static_cast<int>(noise.Next(9)) - 4);
    out[2 * c] = static_cast<char>(channels[c] & 0xff);
    out[2 * c + 1] = static_cast<char>((channels[c] >> 8) & 0xff);
  }
  return out;
}

}  // namespace

std::string ChunkBlob(uint32_t sequence_number, size_t size, uint64_t seed) {
  if (size < 16) throw std::invalid_argument("ChunkBlob: size below 16");
  Noise noise{seed * 0x9E3779B97F4A7C15ull + sequence_number + 1};
  int16_t channels[kChannels];
  for (int c = 0; c < kChannels; ++c) channels[c] = static_cast<int16_t>(1000 * c - 7000);
  pb::StoreDataChunk chunk;
  chunk.set_sequence_number(sequence_number);
  pb::StoreDataPointGroup* group = chunk.add_data_point_groups();
  int64_t elapsed = static_cast<int64_t>(sequence_number) * 1'000'000;
  // Samples every millisecond or so while a whole one still fits; the size
  // is counted as points are added (a point's own bytes plus its tag and
  // length), with room for the group's length field to grow.
  size_t estimate = chunk.ByteSizeLong() + 4;
  while (estimate + 32 < size) {
    elapsed += 1000 + noise.Next(16);
    pb::StoreDataPoint* p = group->add_data_points();
    p->set_elapsed_time(elapsed);
    p->set_payload(Sample(noise, channels));
    estimate += p->ByteSizeLong() + 2;
  }
  // The rest is one last point whose payload is made to fit exactly; when
  // a length field grows by a byte on the way, one sample less is tried.
  for (int attempt = 0; attempt < 8; ++attempt) {
    pb::StoreDataPoint* last = group->add_data_points();
    last->set_elapsed_time(elapsed + 1000);
    std::string payload;
    while (chunk.ByteSizeLong() < size) {
      payload.push_back(static_cast<char>(noise.Next(256)));
      last->set_payload(payload);
    }
    if (chunk.ByteSizeLong() == size) return chunk.SerializeAsString();
    group->mutable_data_points()->RemoveLast();
    if (group->data_points_size() > 0) group->mutable_data_points()->RemoveLast();
  }
  throw std::logic_error("ChunkBlob: no payload length gives that size");
}

}  // namespace vantrel::test
