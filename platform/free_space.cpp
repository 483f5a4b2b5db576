/*
 * Turns the block counts of statvfs into a number of bytes.
 */
#include "platform/free_space.h"

#include <cerrno>
#include <limits>

#include <sys/statvfs.h>

#include "platform/sys_error.h"

namespace vantrel {

Result<uint64_t> FreeSpace(const std::string& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return Fail(PathError("statfs", dir, errno));
  const uint64_t blocks = st.f_bavail;
  const uint64_t size = st.f_frsize;
  // Dividing first detects an overflow without causing one, and a zero size must not reach the
  // division. A product too large for uint64_t becomes its maximum.
  if (size != 0 && blocks > std::numeric_limits<uint64_t>::max() / size) return std::numeric_limits<uint64_t>::max();
  return blocks * size;
}

}  // namespace vantrel
