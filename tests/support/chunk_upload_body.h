// Decoders of the two chunk upload bodies that the corvane server takes:
// the gzip stream of length-prefixed chunk blobs and the older protobuf
// chunk request. Errors are texts for the server's 400 replies.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

// The content of exactly one gzip member; trailing bytes after it (a second
// member included) are an error.
std::expected<std::string, std::string> GunzipSingleMember(std::string_view gzip);

// Splits records of a 4-byte big-endian length followed by that many bytes.
std::expected<std::vector<std::string>, std::string> SplitLengthPrefixedFrames(std::string_view content);

// One older chunk request, checked by decoding it as pb.StoreDataChunks; the
// chunks keep their bytes as sent.
struct ChunkBatch {
  std::string measurement_uuid;
  std::string sequence_uuid;
  std::vector<std::string> chunks;
};
std::expected<ChunkBatch, std::string> DecodeStoreDataChunks(std::string_view body);

// The sequence_number of one serialised pb.StoreDataChunk; an error when it
// does not decode.
std::expected<uint32_t, std::string> ChunkSequenceNumber(std::string_view blob);

}  // namespace vantrel::test
