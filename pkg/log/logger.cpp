/*
 * Assembles a log line and hands it to its output. NewLogger stores the level and name texts in a
 * closure that adds the time; Print completes the line end, PrefixWriter puts the closure's text
 * in front, and FdWriter repeats the system call until the bytes are out.
 */
#include "pkg/log/logger.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <unistd.h>

namespace vantrel::log {

namespace {

// Serialises every log line of the process.
std::mutex& LineLock() {
  // Built at first use, so logging during static initialisation finds a ready mutex.
  static std::mutex mu;
  return mu;
}

class LineLogger final : public LogInterface {
 public:
  explicit LineLogger(PrefixWriter w) : w_(std::move(w)) {}

  void Print(std::string_view message) override {
    // The empty check must come first, since back() on an empty view is undefined.
    if (message.empty() || message.back() != '\n') {
      std::string line;
      line.reserve(message.size() + 1);
      line.append(message);
      line += '\n';
      w_.Write(line);
      return;
    }
    w_.Write(message);
  }

 private:
  PrefixWriter w_;
};

}  // namespace

WriteResult FdWriter::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // An interrupted call wrote nothing, so the same range is tried again.
      if (errno == EINTR) continue;
      return {done, Error::New(std::strerror(errno))};
    }
    done += static_cast<size_t>(n);
  }
  return {done, {}};
}

WriteResult PrefixWriter::Write(std::string_view bytes) const {
  std::lock_guard lock(LineLock());
  // Taking the prefix under the lock keeps time stamps in the order of the lines.
  std::string line = Prefix ? Prefix() : std::string();
  line.append(bytes);
  return Out->Write(line);
}

std::string UtcNowSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(buf, n);
}

std::unique_ptr<LogInterface> NewLogger(std::shared_ptr<Writer> out, std::string level_text,
                                        std::string name_text) {
  PrefixWriter w;
  w.Out = std::move(out);
  w.Prefix = [level = std::move(level_text), name = std::move(name_text)] {
    std::string p = UtcNowSeconds();
    p += ' ';
    p += level;
    p += name;
    p += ": ";
    return p;
  };
  return std::make_unique<LineLogger>(std::move(w));
}

}  // namespace vantrel::log
