// Line loggers: each line is the prefix (time, level word, program name) and
// the message, written to the output in one write under one process-wide
// lock, so lines of any levels never interleave.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::log {

struct WriteResult {
  size_t n = 0;
  Error err;
};

// An output stream of bytes.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual WriteResult Write(std::string_view bytes) = 0;
};

// Writes to a file descriptor, the whole buffer or an error.
class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  WriteResult Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Puts the text of Prefix, taken at each write, before the bytes.
struct PrefixWriter {
  std::function<std::string()> Prefix;
  std::shared_ptr<Writer> Out;

  // Writes prefix and bytes as one write to Out while holding the
  // process-wide log lock; returns that write's count and error.
  WriteResult Write(std::string_view bytes) const;
};

// Writes one line per call.
class LogInterface {
 public:
  virtual ~LogInterface() = default;
  // Writes the message as one line; a line end is added unless it ends
  // with one. A failed write is not reported.
  virtual void Print(std::string_view message) = 0;
};

// A line logger whose prefix is the current UTC time (RFC 3339, whole
// seconds), a blank, the level text, the name text and ": ".
std::unique_ptr<LogInterface> NewLogger(std::shared_ptr<Writer> out, std::string level_text,
                                        std::string name_text);

// The current UTC time as YYYY-MM-DDThh:mm:ssZ.
std::string UtcNowSeconds();

}  // namespace vantrel::log
