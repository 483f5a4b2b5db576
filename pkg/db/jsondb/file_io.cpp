#include "pkg/db/jsondb/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace vantrel::jsondb {

const Error kErrNotExist = Error::New("no such file or directory");

namespace {

std::error_code Errno() { return {errno, std::generic_category()}; }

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
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

bool IsNotExist(const Error& err) { return Is(err, kErrNotExist); }

Error PathError(std::string_view op, const std::filesystem::path& path, std::error_code ec) {
  if (ec == std::errc::no_such_file_or_directory) {
    return Errorf("{} {}: {}", op, path.string(), kErrNotExist);
  }
  return Error::New(fmt::format("{} {}: {}", op, path.string(), ec.message()));
}

Result<std::string> ReadFile(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(PathError("open", path, Errno()));
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", path, Errno()));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Error WriteFile(const std::filesystem::path& path, std::string_view bytes, int perm, bool sync) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm));
  if (fd.get() < 0) return PathError("open", path, Errno());
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path, Errno());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (sync && ::fsync(fd.get()) != 0) return PathError("sync", path, Errno());
  if (::close(fd.Release()) != 0) return PathError("close", path, Errno());
  return {};
}

Result<std::vector<DirEntry>> ReadDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return Fail(PathError("open", dir, ec));
  std::vector<DirEntry> out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return Fail(PathError("readdir", dir, ec));
    std::error_code type_ec;
    bool is_dir = it->is_directory(type_ec) && !it->is_symlink(type_ec);
    out.push_back({it->path().filename().string(), is_dir});
  }
  if (ec) return Fail(PathError("readdir", dir, ec));
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Error MkdirAll(const std::filesystem::path& dir, int perm) {
  std::filesystem::path prefix;
  for (const auto& part : dir) {
    prefix /= part;
    if (part.empty() || part == prefix.root_path()) continue;
    if (::mkdir(prefix.c_str(), static_cast<mode_t>(perm)) == 0) continue;
    std::error_code mkdir_ec = Errno();
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (mkdir_ec == std::errc::file_exists) mkdir_ec = std::make_error_code(std::errc::not_a_directory);
    return PathError("mkdir", prefix, mkdir_ec);
  }
  return {};
}

Error FsyncDir(const std::filesystem::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return PathError("open", dir, Errno());
  if (::fsync(fd.get()) != 0) return PathError("sync", dir, Errno());
  if (::close(fd.Release()) != 0) return PathError("close", dir, Errno());
  return {};
}

Error Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) return Error::New(fmt::format("rename {} {}: {}", from.string(), to.string(), ec.message()));
  return {};
}

}  // namespace vantrel::jsondb
