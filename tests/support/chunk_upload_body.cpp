/*
 * Unpacks upload bodies into chunk blobs and reports bad input as error text instead of throwing
 * it. For the gzip form, the output of GunzipSingleMember is the input of
 * SplitLengthPrefixedFrames; the protobuf form goes through DecodeStoreDataChunks alone, which
 * walks the fields with WireReader. ChunkSequenceNumber then reads the number from a single blob.
 * The functions share no state, and the results own copies of their bytes.
 */
#include "tests/support/chunk_upload_body.h"

#include <zlib.h>

#include <optional>

#include "pkg/protos/agent/pb.h"

namespace vantrel::test {

namespace {

// Inflating more than this is taken for a broken or hostile body.
constexpr size_t kMaxInflated = size_t{1} << 30;

// Reads the protobuf wire format field by field.
class WireReader {
 public:
  // Holds a view, not a copy: the buffer must outlive the reader and the views it returns.
  explicit WireReader(std::string_view data) : data_(data) {}

  bool Done() const { return data_.empty(); }

  // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300. Input that ends
  // early, or ten bytes that all have the top bit set, gives nullopt; the bytes read are consumed
  // even then.
  std::optional<uint64_t> Varint() {
    uint64_t value = 0;
    for (int shift = 0; shift < 70 && !data_.empty(); shift += 7) {
      auto byte = static_cast<uint8_t>(data_.front());
      data_.remove_prefix(1);
      value |= uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80u) == 0) return value;
    }
    return std::nullopt;
  }

  std::optional<std::string_view> Bytes(size_t n) {
    // Checked first because substr would silently shorten a length that is too large.
    if (n > data_.size()) return std::nullopt;
    std::string_view out = data_.substr(0, n);
    data_.remove_prefix(n);
    return out;
  }

  std::optional<std::string_view> LengthDelimited() {
    auto n = Varint();
    if (!n) return std::nullopt;
    return Bytes(*n);
  }

  // Skips one value of `wire_type`; groups are not part of these messages.
  bool Skip(uint32_t wire_type) {
    switch (wire_type) {
      case 0: return Varint().has_value();
      case 1: return Bytes(8).has_value();
      case 2: return LengthDelimited().has_value();
      case 5: return Bytes(4).has_value();
      default: return false;
    }
  }

 private:
  std::string_view data_;
};

}  // namespace

std::expected<std::string, std::string> GunzipSingleMember(std::string_view gzip) {
  z_stream zs{};
  // Adding 16 makes zlib accept a gzip header only, not a zlib one.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::unexpected("gzip: cannot initialise inflater");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  zs.avail_in = static_cast<uInt>(gzip.size());
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  // Truncated input ends the loop too: once inflate can make no progress it returns Z_BUF_ERROR,
  // which is not Z_OK.
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    // Tested after each buffer, so `out` passes the limit by at most 64 KiB. The error code stops
    // the loop and replaces even Z_STREAM_END.
    if (out.size() > kMaxInflated) rc = Z_MEM_ERROR;
  }
  // inflate stops at the end of the member, so whatever follows it is still counted in avail_in.
  size_t trailing = zs.avail_in;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::unexpected("gzip: the body is not one complete gzip member");
  if (trailing != 0) return std::unexpected("gzip: " + std::to_string(trailing) + " bytes follow the gzip member");
  return out;
}

// 00 00 00 03 61 62 63 gives the one frame "abc". A zero length gives an empty frame, and empty
// content gives no frames.
std::expected<std::vector<std::string>, std::string> SplitLengthPrefixedFrames(std::string_view content) {
  std::vector<std::string> frames;
  size_t offset = 0;
  while (offset < content.size()) {
    if (content.size() - offset < 4) {
      return std::unexpected("stream: a length prefix is cut off at offset " + std::to_string(offset));
    }
    // The cast to uint8_t keeps a byte such as 0x80 from being sign-extended where char is signed.
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(content[offset + i])); };
    uint32_t n = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    offset += 4;
    if (content.size() - offset < n) {
      return std::unexpected("stream: a chunk of " + std::to_string(n) + " bytes is cut off at offset " +
                             std::to_string(offset));
    }
    frames.emplace_back(content.substr(offset, n));
    offset += n;
  }
  return frames;
}

std::expected<ChunkBatch, std::string> DecodeStoreDataChunks(std::string_view body) {
  if (auto decoded = pb::Decode<pb::StoreDataChunks>(body); !decoded) return std::unexpected(decoded.error().Message());
  // The chunks keep the bytes they were sent with, so the fields are walked
  // here rather than taken from the decoded message.
  ChunkBatch batch;
  WireReader r(body);
  while (!r.Done()) {
    // A tag is the field number times eight plus the wire type: 0x1A is field 3, type 2.
    auto tag = r.Varint();
    auto field = tag ? *tag >> 3 : 0;
    auto wire_type = tag ? static_cast<uint32_t>(*tag & 7) : 0;
    // Chunks are collected in the order sent; a repeated UUID field overwrites the earlier value.
    // Other fields, or these with another wire type, are skipped.
    if (field >= 1 && field <= 3 && wire_type == 2) {
      auto value = r.LengthDelimited();
      if (!value) return std::unexpected("protobuf: field " + std::to_string(field) + " is truncated");
      if (field == 1) batch.measurement_uuid = std::string(*value);
      if (field == 2) batch.sequence_uuid = std::string(*value);
      if (field == 3) batch.chunks.emplace_back(*value);
    } else if (!tag || !r.Skip(wire_type)) {
      return std::unexpected("protobuf: malformed field " + std::to_string(field));
    }
  }
  return batch;
}

std::expected<uint32_t, std::string> ChunkSequenceNumber(std::string_view blob) {
  // The whole blob is decoded, so damage elsewhere in the chunk can also give an error instead of
  // a number.
  auto chunk = pb::Decode<pb::StoreDataChunk>(blob);
  if (!chunk) return std::unexpected(chunk.error().Message());
  return chunk->sequence_number();
}

}  // namespace vantrel::test
