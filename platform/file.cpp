#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/sys_error.h"

namespace vantrel {

namespace {

// Closes the descriptor when the scope ends, unless Release was called.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor does not close the descriptor a second time.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Result<std::string> ReadOpened(const Fd& fd, const std::filesystem::path& path) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", path.string(), errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Writes, flushes with `sync` and closes.
Error WriteOpened(Fd& fd, const std::filesystem::path& path, std::string_view bytes, bool sync) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path.string(), errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (sync && ::fsync(fd.get()) != 0) return PathError("sync", path.string(), errno);
  if (::close(fd.Release()) != 0) return PathError("close", path.string(), errno);
  return {};
}

}  // namespace

Result<std::string> ReadFile(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(PathError("open", path.string(), errno));
  return ReadOpened(fd, path);
}

Result<std::string> ReadFileNoLink(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0 && errno == ELOOP) return Fail(Error::New("open " + path.string() + ": is a symbolic link"));
  if (fd.get() < 0) return Fail(PathError("open", path.string(), errno));
  return ReadOpened(fd, path);
}

Error WriteFile(const std::filesystem::path& path, std::string_view bytes, int perm, bool sync) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm));
  if (fd.get() < 0) return PathError("open", path.string(), errno);
  return WriteOpened(fd, path, bytes, sync);
}

Error WriteNewFile(const std::filesystem::path& path, std::string_view bytes, int perm, bool sync) {
  // O_EXCL: a link at `path` is never followed, even one that dangles.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int made = ::open(path.c_str(), kFlags, perm);
  if (made < 0 && errno == EEXIST) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return PathError("open", path.string(), EISDIR);
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return PathError("open", path.string(), EEXIST);
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return PathError("remove", path.string(), errno);
    }
    made = ::open(path.c_str(), kFlags, perm);  // taken again meanwhile: the error says so
  }
  if (made < 0) return PathError("open", path.string(), errno);
  Fd fd(made);
  if (Error err = WriteOpened(fd, path, bytes, sync)) {
    ::unlink(path.c_str());
    return err;
  }
  return {};
}

Error FsyncDir(const std::filesystem::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return PathError("open", dir.string(), errno);
  if (::fsync(fd.get()) != 0) return PathError("sync", dir.string(), errno);
  if (::close(fd.Release()) != 0) return PathError("close", dir.string(), errno);
  return {};
}

}  // namespace vantrel
