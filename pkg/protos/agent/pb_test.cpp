/*
 * Checks decoding and encoding of the chunk messages against bytes built by hand, so that a change
 * in the wire format shows up and not just a failed round trip. Bytes and Len assemble the
 * encodings, and CanonicalChunk gives the sample that several tests extend or cut.
 */
#include "pkg/protos/agent/pb.h"

#include <string>

#include <gtest/gtest.h>

namespace vantrel::pb {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// One byte holds the length only up to 127; a longer body would need a second varint byte.
std::string Len(const std::string& body) {  // a length prefix below 128
  return Bytes({static_cast<int>(body.size())}) + body;
}

// A chunk encoded by hand in canonical field order: sequence 7, one group
// under ("a", "b") with the points (-1, "xy") and (1, "").
std::string CanonicalChunk() {
  // Built from the inside out, because each length prefix counts finished bytes. A tag is the
  // field number times 8 plus the wire type: 0x0A is field 1 and 0x12 field 2, both
  // length-delimited, and 0x08 is field 1 as a varint.
  std::string id = Bytes({0x0A}) + Len("a") + Bytes({0x12}) + Len("b");
  std::string p1 = Bytes({0x08, 0x01, 0x12}) + Len("xy");  // -1 in zigzag is 1
  // The empty payload is left out, as the encoder does for default values; writing it as a
  // zero-length field would break the byte comparison after encoding again.
  std::string p2 = Bytes({0x08, 0x02});                    // 1 in zigzag is 2
  std::string group = Bytes({0x0A}) + Len(id) + Bytes({0x12}) + Len(p1) + Bytes({0x12}) + Len(p2);
  return Bytes({0x08, 0x07, 0x12}) + Len(group);
}

TEST(PbTest, ChunkDecodesAndReencodesUnchanged) {
  const std::string blob = CanonicalChunk();
  auto chunk = Decode<StoreDataChunk>(blob);
  ASSERT_TRUE(chunk) << chunk.error().Message();
  EXPECT_EQ(chunk->sequence_number(), 7u);
  ASSERT_EQ(chunk->data_point_groups_size(), 1);
  const StoreDataPointGroup& g = chunk->data_point_groups(0);
  EXPECT_EQ(g.data_id().name(), "a");
  EXPECT_EQ(g.data_id().type(), "b");
  ASSERT_EQ(g.data_points_size(), 2);
  EXPECT_EQ(g.data_points(0).elapsed_time(), -1);
  EXPECT_EQ(g.data_points(0).payload(), "xy");
  EXPECT_EQ(g.data_points(1).elapsed_time(), 1);
  EXPECT_EQ(chunk->SerializeAsString(), blob);
}

TEST(PbTest, EmptyBlobIsEmptyChunk) {
  auto chunk = Decode<StoreDataChunk>("");
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->sequence_number(), 0u);
  EXPECT_EQ(chunk->data_point_groups_size(), 0);
}

TEST(PbTest, UnknownFieldsSurviveInsideUploadBody) {
  // Fields 9 (bytes) and 15 (varint) are not declared by StoreDataChunk.
  const std::string blob = CanonicalChunk() + Bytes({0x4A}) + Len("hi") + Bytes({0x78, 0x05});
  auto chunk = Decode<StoreDataChunk>(blob);
  ASSERT_TRUE(chunk) << chunk.error().Message();
  EXPECT_EQ(chunk->SerializeAsString(), blob);

  const std::string meas = "0b1c3d4e-0000-4000-8000-00000000000a";
  const std::string seq = "0b1c3d4e-0000-4000-8000-00000000000b";
  StoreDataChunks body;
  body.set_meas_uuid(meas);
  body.set_sequence_uuid(seq);
  *body.add_chunks() = *chunk;
  *body.add_chunks() = *chunk;
  // The tag 0x1A (field 3) is repeated for each chunk. The blob has 29 bytes and each UUID 36, so
  // Len's single length byte is enough.
  const std::string want = Bytes({0x0A}) + Len(meas) + Bytes({0x12}) + Len(seq) + Bytes({0x1A}) +
                           Len(blob) + Bytes({0x1A}) + Len(blob);
  EXPECT_EQ(body.SerializeAsString(), want);
}

TEST(PbTest, UploadBodyWithoutChunks) {
  StoreDataChunks body;
  // Unset strings take no bytes at all, so an empty body encodes to nothing.
  EXPECT_EQ(body.SerializeAsString(), "");
  body.set_meas_uuid("m");
  body.set_sequence_uuid("s");
  EXPECT_EQ(body.SerializeAsString(), Bytes({0x0A, 0x01, 'm', 0x12, 0x01, 's'}));
}

TEST(PbTest, RefusesInvalidBytes) {
  // 0xC3 announces a two-byte character, but 0x28 is not a continuation byte.
  const std::string bad_name = Bytes({0x0A, 0x02, 0xC3, 0x28});  // not UTF-8
  const std::string id = Bytes({0x0A}) + Len(bad_name);
  const struct {
    const char* what;
    std::string blob;
  } cases[] = {
      {"name not UTF-8", Bytes({0x12}) + Len(id)},
      {"truncated", CanonicalChunk().substr(0, 6)},
      {"length beyond end", Bytes({0x12, 0x7F, 0x0A})},
      {"unterminated varint", Bytes({0x08, 0x80})},
  };
  // The cut chunk announces a group of 19 bytes and has 2 left; 0x7F promises 127 bytes where one
  // follows; 0x80 says that another varint byte comes, and none does.
  for (const auto& c : cases) {
    auto chunk = Decode<StoreDataChunk>(c.blob);
    ASSERT_FALSE(chunk) << c.what;
    EXPECT_EQ(chunk.error().Message(), "cannot decode pb.StoreDataChunk: invalid protobuf data");
  }
  // The same UTF-8 check applies to a string directly in the outer message; 0xFF never occurs in
  // UTF-8.
  auto body = Decode<StoreDataChunks>(Bytes({0x0A, 0x01, 0xFF}));
  EXPECT_FALSE(body);
}

TEST(PbTest, BaseTimeTypeNumbers) {
  const struct {
    const char* name;
    int32_t number;
  } cases[] = {
      {"PERIPHERAL_RTC", 10}, {"EDGE_RTC", 20}, {"NTP", 30},   {"GPS", 40},
      {"MANUAL", 60},         {"manual", 0},    {"BASETIME_UNDEFINED", 0}, {"", 0},
      {"VALID", 0},
  };
  // A result of 0 does not show whether the name is known, since BASETIME_UNDEFINED itself has
  // that number.
  for (const auto& c : cases) EXPECT_EQ(BaseTimeTypeNumber(c.name), c.number) << c.name;
}

}  // namespace
}  // namespace vantrel::pb
