/*
 * Takes write access away from a path in two layers, permission bits and, as root, the immutable
 * attribute, and undoes them in reverse order.
 */
#include "tests/support/read_only_path.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantrel::test {

namespace {

// Sets or clears the immutable attribute.
bool SetImmutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that the path's other attributes survive the change.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

ReadOnlyPath::ReadOnlyPath(std::filesystem::path path)
    : path_(std::move(path)), perms_(std::filesystem::status(path_).permissions()) {
  using std::filesystem::perms;
  // Clears only the write bits: mode 0644 becomes 0444, while perms_ keeps 0644 for later.
  std::filesystem::permissions(path_, perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove);
  if (::geteuid() == 0) {
    if (!SetImmutable(path_, true)) {
      // The destructor does not run when the constructor throws, so the permissions are put back
      // here.
      std::filesystem::permissions(path_, perms_);
      throw std::runtime_error("cannot make " + path_.string() + " immutable: " + std::strerror(errno));
    }
    immutable_ = true;
  }
}

ReadOnlyPath::~ReadOnlyPath() {
  // Has to come first, as an immutable file refuses permission changes even from root.
  if (immutable_) SetImmutable(path_, false);
  std::error_code ec;
  std::filesystem::permissions(path_, perms_, ec);
}

}  // namespace vantrel::test
