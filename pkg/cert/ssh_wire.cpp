#include "pkg/cert/ssh_wire.h"

namespace vantrel::cert {

void SshWriter::Uint32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out_ += static_cast<char>((v >> shift) & 0xff);
}

void SshWriter::String(std::string_view s) {
  Uint32(static_cast<uint32_t>(s.size()));
  out_.append(s);
}

void SshWriter::Mpint(std::string_view magnitude) {
  while (!magnitude.empty() && magnitude.front() == '\0') magnitude.remove_prefix(1);
  bool top_bit = !magnitude.empty() && (static_cast<uint8_t>(magnitude.front()) & 0x80);
  Uint32(static_cast<uint32_t>(magnitude.size() + (top_bit ? 1 : 0)));
  if (top_bit) out_ += '\0';
  out_.append(magnitude);
}

std::optional<uint32_t> SshReader::Uint32() {
  if (data_.size() < 4) return std::nullopt;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(data_[i]);
  data_.remove_prefix(4);
  return v;
}

std::optional<std::string_view> SshReader::String() {
  std::optional<uint32_t> n = Uint32();
  if (!n || *n > data_.size()) {
    data_ = {};
    return std::nullopt;
  }
  std::string_view s = data_.substr(0, *n);
  data_.remove_prefix(*n);
  return s;
}

std::optional<std::string_view> SshReader::Mpint() {
  std::optional<std::string_view> s = String();
  if (!s) return std::nullopt;
  if (!s->empty() && (static_cast<uint8_t>(s->front()) & 0x80)) return std::nullopt;
  std::string_view m = *s;
  while (!m.empty() && m.front() == '\0') m.remove_prefix(1);
  return m;
}

}  // namespace vantrel::cert
