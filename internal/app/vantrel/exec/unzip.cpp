#include "internal/app/vantrel/exec/unzip.h"

#include <cerrno>
#include <limits>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pkg/log/log.h"
#include "platform/defer.h"
#include "platform/go_text.h"
#include "platform/sys_error.h"

namespace vantrel::exec {

namespace {

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() { Reset(); }
  void Reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Opens (creating when missing) each directory of `dirs` below `base` in
// turn and returns the last one. No element may be a link: each is opened
// with O_NOFOLLOW relative to its parent, so nothing outside the work
// directory can be reached through a link planted by an earlier entry or
// another zip.
Result<Fd> OpenDirs(const std::string& base, const std::vector<std::string_view>& dirs) {
  Fd cur(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (cur.fd < 0) return Fail(PathError("open", go_text::EscapeControls(base), errno));
  std::string path = base;
  for (std::string_view d : dirs) {
    std::string name(d);
    path += '/';
    path += name;
    if (::mkdirat(cur.fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      return Fail(PathError("mkdir", go_text::EscapeControls(path), errno));
    }
    Fd next(::openat(cur.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      // A link or a file in the way: ELOOP or ENOTDIR.
      return Fail(PathError("mkdir", go_text::EscapeControls(path), errno == ELOOP ? ENOTDIR : errno));
    }
    cur = std::move(next);
  }
  return cur;
}

Error WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("write", path, errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::string CleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> out;
  for (std::string_view part : SplitPath(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(part);
      }
      continue;
    }
    out.push_back(part);
  }
  std::string s = rooted ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) s += '/';
    s += out[i];
  }
  return s.empty() ? "." : s;
}

Error ExtractZipFile(zip::Reader& archive, const zip::Entry& entry, const std::string& work_dir,
                     const std::string& zip_path) {
  const std::string root = CleanPath(work_dir);
  // Joined by text: an entry name that starts with "/" stays below the root.
  const std::string target = CleanPath(root + "/" + entry.name);
  const std::string prefix = root == "/" ? root : root + "/";
  if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) {
    return Errorf("illegal file path in archive (escapes work directory): {}", go_text::Quote(entry.name));
  }
  std::vector<std::string_view> parts = SplitPath(std::string_view(target).substr(prefix.size()));
  const std::string name(parts.back());
  parts.pop_back();
  Result<Fd> dir = OpenDirs(root, parts);
  if (!dir) return dir.error();

  // The target as messages show it: its name comes from the archive.
  const std::string shown = go_text::EscapeControls(target);
  struct stat st {};
  if (::fstatat(dir->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    log::W("overwriting occurred on `", shown, "`");
  }
  // Never set-id bits, and the owner can always read and rewrite the file
  // (a later zip may hold it again).
  const mode_t mode = (entry.perm & 0777) | 0600;
  Fd out(::openat(dir->fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.fd < 0) return PathError("open", shown, errno);
  // The reader hands out no more than the entry declares.
  Error err = archive.Read(entry, [&](std::string_view piece) { return WriteAll(out.fd, piece, shown); });
  if (err) return err;
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return PathError("close", shown, errno);
  log::D("unzip `", zip_path, "` to `", shown, "`");
  return {};
}

Error UnzipInWorkDir(const std::string& zip_path, const std::string& work_dir, const FreeSpaceFunc& free_space) {
  Result<std::unique_ptr<zip::Reader>> opened = zip::Reader::Open(zip_path);
  if (!opened) return opened.error();
  zip::Reader& archive = **opened;

  uint64_t declared = 0;
  Error err = archive.ForEach([&](const zip::Entry& entry) {
    if (entry.kind == zip::EntryKind::kFile) {
      declared = entry.size > std::numeric_limits<uint64_t>::max() - declared ? std::numeric_limits<uint64_t>::max()
                                                                              : declared + entry.size;
    }
    return Error{};
  });
  if (err) return err;
  Result<uint64_t> available = free_space(work_dir);
  if (!available) return available.error();
  if (declared > *available) {
    return Errorf("not enough free space in '{}': the zip's files take {} bytes, {} bytes are free", work_dir,
                  declared, *available);
  }

  return archive.ForEach([&](const zip::Entry& entry) -> Error {
    switch (entry.kind) {
      case zip::EntryKind::kFile:
        return ExtractZipFile(archive, entry, work_dir, zip_path);
      case zip::EntryKind::kDirectory:
        return {};  // made as the files below it need them
      default:
        log::W("passing over zip entry ", go_text::Quote(entry.name), " of `", zip_path, "`: a ",
               zip::KindText(entry.kind), " is never extracted");
        return {};
    }
  });
}

}  // namespace vantrel::exec
