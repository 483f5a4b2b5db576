/*
 * Writes the clear sequence to a terminal, going on after interrupted and partial writes until it
 * is all out or a write fails.
 */
#include "platform/console/clear.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "platform/terminal.h"

namespace vantrel::console {

Error Clear(int fd) {
  if (!IsTerminal(fd)) return {};
  std::string_view rest = kClearSequence;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Errorf("failed to clear the console: {}", std::strerror(errno));
    // A short write leaves the tail for the next pass.
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace vantrel::console
