// Chunks of a sequence: with the blob, and without it for listings.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::schema {

struct Chunk {
  uint64_t ID = 0;  // unique within the store
  // Raw bytes: one serialised pb::StoreDataChunk, no framing, no
  // compression. Stores treat it as opaque.
  std::string Blob;
};

// A chunk without its blob. A store's query result maps onto it by the keys
// "id" and "size".
struct ChunkAbstract {
  uint64_t ID = 0;
  int64_t Size = 0;  // the blob's length in bytes
};

}  // namespace vantrel::schema
