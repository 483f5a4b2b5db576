/*
 * Opens the two sides of a pseudo-terminal as one object that owns both descriptors, and reads
 * what has been written until the line goes quiet.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace vantrel::test {

std::unique_ptr<PseudoTerminal> PseudoTerminal::Open() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return nullptr;
  // The slave can be opened only after both grantpt and unlockpt; a failure in any step ends as
  // slave -1, so one check covers them.
  const char* name = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  const int slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    ::close(master);
    return nullptr;
  }
  return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, slave));
}

PseudoTerminal::~PseudoTerminal() {
  ::close(slave_);
  ::close(master_);
}

std::string ReadAvailable(int fd) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  int timeout_ms = 2000;
  while (::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN)) {
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Each read restarts the shorter wait, so a steady writer keeps the loop going.
    timeout_ms = 100;
  }
  return out;
}

}  // namespace vantrel::test
