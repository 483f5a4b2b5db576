#include "internal/pkg/uploader/task/gzip_stream.h"

#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <limits>

namespace vantrel::task {

namespace {

// The output grows by at least this much whenever the compressor fills it.
constexpr size_t kOutStep = 64 * 1024;

// The member's header: deflate, no flags (no name, comment or extra field),
// no modification time, extra flags 4 (the fastest level), system 3 (Unix).
constexpr char kHeader[10] = {'\x1f', '\x8b', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x04', '\x03'};

std::string IgzipText(int code) {
  switch (code) {
    case INVALID_FLUSH: return "deflate: invalid flush";
    case INVALID_PARAM: return "deflate: invalid parameter";
    case ISAL_INVALID_LEVEL: return "deflate: invalid compression level";
    case ISAL_INVALID_LEVEL_BUF: return "deflate: compression level buffer too small";
    case ISAL_INVALID_STATE: return "deflate: invalid state";
    case ISAL_INVALID_OPERATION: return "deflate: invalid operation";
    default: return "deflate: error " + std::to_string(code);
  }
}

// igzip's level 1: its level 0 is faster still, but its output is some 40%
// larger than zlib's level 1, where level 1 stays within about 12%.
constexpr uint32_t kLevel = 1;
constexpr size_t kLevelBuffer = ISAL_DEF_LVL1_DEFAULT;

}  // namespace

struct GzipChunkStream::Impl {
  isal_zstream z{};
  std::unique_ptr<uint8_t[]> level_buf = std::make_unique_for_overwrite<uint8_t[]>(kLevelBuffer);
  std::string out{kHeader, sizeof kHeader};
  bool finished = false;
};

GzipChunkStream::GzipChunkStream() : impl_(std::make_unique<Impl>()) {
  isal_zstream& z = impl_->z;
  isal_deflate_init(&z);
  z.level = kLevel;
  z.level_buf = impl_->level_buf.get();
  z.level_buf_size = kLevelBuffer;
  z.gzip_flag = IGZIP_GZIP_NO_HDR;  // the header above; igzip adds the trailer
  z.flush = NO_FLUSH;
  z.end_of_stream = 0;
}

GzipChunkStream::~GzipChunkStream() = default;

Error GzipChunkStream::Deflate(std::string_view in, bool last) {
  Impl& m = *impl_;
  if (m.finished) return Error::New("deflate: the member is already finished");
  isal_zstream& z = m.z;
  z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uint32_t>(in.size());
  z.end_of_stream = last ? 1 : 0;
  int code = COMP_OK;
  size_t used = 0;
  // The compressor writes straight into the body's spare room.
  auto run = [&](char* p, size_t n) {
    z.next_out = reinterpret_cast<uint8_t*>(p + used);
    z.avail_out = static_cast<uint32_t>(n - used);
    code = isal_deflate(&z);
    return n - z.avail_out;
  };
  do {
    used = m.out.size();
    const size_t room = std::max(kOutStep, m.out.capacity() - used);
    m.out.resize_and_overwrite(used + room, run);
    if (code != COMP_OK) return Error::New(IgzipText(code));
  } while (z.avail_in > 0 || (last && z.internal_state.state != ZSTATE_END));
  if (last) m.finished = true;
  return {};
}

Error GzipChunkStream::Add(std::string_view blob) {
  if (blob.size() > std::numeric_limits<uint32_t>::max()) {
    return Errorf("gzip write error: {}", Error::New("chunk of " + std::to_string(blob.size()) + " bytes"));
  }
  auto n = static_cast<uint32_t>(blob.size());
  const char prefix[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                          static_cast<char>(n)};
  if (Error err = Deflate(std::string_view(prefix, 4), false)) return Errorf("gzip write error: {}", err);
  if (Error err = Deflate(blob, false)) return Errorf("gzip write error: {}", err);
  return {};
}

Result<std::string> GzipChunkStream::Finish() && {
  if (Error err = Deflate(std::string_view(), true)) return Fail(Errorf("gzip close error: {}", err));
  std::string out = std::move(impl_->out);
  out.shrink_to_fit();
  return out;
}

}  // namespace vantrel::task
