/*
 * Measures how fast zlib level 1 alone compresses the chunks of the given stores on one thread.
 * Chunks are listed per sequence, cut into batches by the uploader's own CutBatches, and each
 * batch becomes a separate gzip stream. Input bytes, output bytes and compression time add up over
 * all stores, and the first failed read throws.
 */
#include "bench/zlib_baseline.h"

#include <zlib.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "internal/pkg/db/jsondb/database.h"
#include "internal/pkg/uploader/chunk_batches.h"

namespace vantrel::bench {

ZlibFigures ZlibLevel1(const std::vector<std::filesystem::path>& dirs, int64_t batch_size) {
  Context ctx = Context::Background();
  Clock::duration spent{};
  int64_t bytes = 0;
  int64_t compressed = 0;
  // Shared by all batches, so its memory is reallocated only when a batch needs more than any
  // before it.
  std::string out;
  for (const std::filesystem::path& dir : dirs) {
    auto db = internal::jsondb::NewDatabase(dir);
    if (Error err = db->Open(ctx)) throw std::runtime_error(err.Message());
    auto list = db->Measurement()->List(ctx, true);
    if (!list) throw std::runtime_error(list.error().Message());
    for (const auto& m : *list) {
      for (const auto& s : m.Sequences) {
        auto chunks = db->Chunk(m.UUID)->List(ctx, s.UUID);
        if (!chunks) throw std::runtime_error(chunks.error().Message());
        for (const auto& batch : uploader::CutBatches(*chunks, batch_size)) {
          auto blobs = db->Chunk(m.UUID)->Find(ctx, s.UUID, batch.ids);
          if (!blobs) throw std::runtime_error(blobs.error().Message());
          // The clock starts after Find, which keeps store reads out of the rate.
          auto start = Clock::now();
          z_stream z{};
          // Adding 16 to the window bits of 15 selects a gzip wrapper instead of a zlib one.
          deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
          // Nothing drains the output midway, so it must hold the whole stream, prefixes included:
          // 2 chunks totalling 1000 bytes are bounded as 1008.
          out.resize(deflateBound(&z, static_cast<uLong>(batch.size + 4 * batch.ids.size())));
          z.next_out = reinterpret_cast<Bytef*>(out.data());
          z.avail_out = static_cast<uInt>(out.size());
          for (const auto& c : *blobs) {
            // Big-endian length: 300 bytes gives 0, 0, 1, 44.
            unsigned char len[4] = {
                static_cast<unsigned char>(c.Blob.size() >> 24), static_cast<unsigned char>(c.Blob.size() >> 16),
                static_cast<unsigned char>(c.Blob.size() >> 8), static_cast<unsigned char>(c.Blob.size())};
            z.next_in = len;
            z.avail_in = 4;
            deflate(&z, Z_NO_FLUSH);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.Blob.data()));
            z.avail_in = static_cast<uInt>(c.Blob.size());
            deflate(&z, Z_NO_FLUSH);
            bytes += static_cast<int64_t>(c.Blob.size()) + 4;
          }
          deflate(&z, Z_FINISH);
          compressed += static_cast<int64_t>(z.total_out);
          deflateEnd(&z);
          spent += Clock::now() - start;
        }
      }
    }
    (void)db->Close();  // read only
  }
  // Uncompressed bytes per second, prefixes counted.
  return {static_cast<double>(bytes) / std::chrono::duration<double>(spent).count(), compressed};
}

}  // namespace vantrel::bench
