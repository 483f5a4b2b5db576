#include "internal/pkg/uploader/task/gzip_stream.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace vantrel::task {

namespace {
constexpr size_t kOutStep = 64 * 1024;
}  // namespace

struct GzipChunkStream::Impl {
  z_stream z{};
  bool ready = false;  // deflateInit2 succeeded
  std::string out;
  std::unique_ptr<char[]> buf = std::make_unique<char[]>(kOutStep);  // deflate's output window
};

namespace {
// windowBits 15 plus 16: a gzip wrapper with a bare header.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemLevel = 8;

Error ZlibError(const z_stream& z, int code) {
  return Error::New(z.msg ? std::string(z.msg) : std::string(zError(code)));
}
}  // namespace

GzipChunkStream::GzipChunkStream() : impl_(std::make_unique<Impl>()) {
  impl_->ready =
      deflateInit2(&impl_->z, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipChunkStream::~GzipChunkStream() {
  if (impl_ && impl_->ready) deflateEnd(&impl_->z);
}

Error GzipChunkStream::DeflateSome(std::string_view in, int flush) {
  z_stream& z = impl_->z;
  if (!impl_->ready) return Error::New("compressor not initialised");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = 0;
  // avail_in is 32 bits wide: feed larger inputs in pieces.
  while (true) {
    size_t piece = std::min<size_t>(in.size(), std::numeric_limits<uInt>::max());
    z.avail_in = static_cast<uInt>(piece);
    in.remove_prefix(piece);
    int code;
    do {
      z.next_out = reinterpret_cast<Bytef*>(impl_->buf.get());
      z.avail_out = static_cast<uInt>(kOutStep);
      code = deflate(&z, in.empty() ? flush : Z_NO_FLUSH);
      if (code == Z_STREAM_ERROR) return ZlibError(z, code);
      impl_->out.append(impl_->buf.get(), kOutStep - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && in.empty() && code != Z_STREAM_END));
    if (in.empty()) return {};
  }
}

Error GzipChunkStream::Add(std::string_view blob) {
  if (blob.size() > std::numeric_limits<uint32_t>::max()) {
    return Errorf("gzip write error: {}", Error::New("chunk of " + std::to_string(blob.size()) + " bytes"));
  }
  auto n = static_cast<uint32_t>(blob.size());
  const char prefix[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                          static_cast<char>(n)};
  if (Error err = DeflateSome(std::string_view(prefix, 4), Z_NO_FLUSH)) return Errorf("gzip write error: {}", err);
  if (Error err = DeflateSome(blob, Z_NO_FLUSH)) return Errorf("gzip write error: {}", err);
  return {};
}

Result<std::string> GzipChunkStream::Finish() && {
  if (Error err = DeflateSome(std::string_view(), Z_FINISH)) return Fail(Errorf("gzip close error: {}", err));
  deflateEnd(&impl_->z);
  impl_->ready = false;
  std::string out = std::move(impl_->out);
  return out;
}

}  // namespace vantrel::task
