// The chunk stream: its bare header, the empty batch, and batches whose
// compressed form spans many output windows; the records come back exactly,
// in order, through an independent inflater.
#include "internal/pkg/uploader/task/gzip_stream.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/chunk_upload_body.h"

namespace vantrel::task {
namespace {

TEST(TaskGzipChunkStream, LargeIncompressibleBatchRoundTrips) {
  std::mt19937 rng(42);
  std::vector<std::string> blobs;
  for (size_t size : {size_t{0}, size_t{1}, size_t{70'000}, size_t{5}, size_t{200'000}, size_t{65'536}}) {
    std::string b(size, '\0');
    for (char& c : b) c = static_cast<char>(rng());
    blobs.push_back(std::move(b));
  }
  GzipChunkStream stream;
  for (const auto& b : blobs) ASSERT_FALSE(stream.Add(b));
  auto gz = std::move(stream).Finish();
  ASSERT_TRUE(gz) << gz.error().Message();
  EXPECT_GT(gz->size(), 300'000u);  // random bytes do not shrink: many windows

  auto content = test::GunzipSingleMember(*gz);
  ASSERT_TRUE(content) << content.error();
  auto frames = test::SplitLengthPrefixedFrames(*content);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, blobs);
}

TEST(TaskGzipChunkStream, OneBareMemberAlsoForAnEmptyBatch) {
  // Deflate, no flags (no name, comment or extra field), no modification
  // time, extra flags of the fastest level, Unix.
  const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x04\x03", 10);
  for (const std::vector<std::string>& blobs :
       {std::vector<std::string>{}, std::vector<std::string>{std::string(100'000, 'a'), "b"}}) {
    GzipChunkStream stream;
    for (const auto& b : blobs) ASSERT_FALSE(stream.Add(b));
    auto gz = std::move(stream).Finish();
    ASSERT_TRUE(gz) << gz.error().Message();
    EXPECT_EQ(gz->substr(0, 10), header);
    auto content = test::GunzipSingleMember(*gz);
    ASSERT_TRUE(content) << content.error();
    auto frames = test::SplitLengthPrefixedFrames(*content);
    ASSERT_TRUE(frames) << frames.error();
    EXPECT_EQ(*frames, blobs);
  }
}

}  // namespace
}  // namespace vantrel::task
