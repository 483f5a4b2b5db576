#include "platform/console/clear.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace vantrel::console {
namespace {

// What the other end of a pseudo-terminal or pipe has to read, waiting at
// most 2 s for the first byte.
std::string ReadAvailable(int fd) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  int timeout_ms = 2000;
  while (::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN)) {
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    timeout_ms = 100;
  }
  return out;
}

TEST(ConsoleClearTest, TerminalGetsTheClearSequence) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_FALSE(Clear(slave));
  EXPECT_EQ(ReadAvailable(master), "\x1b[H\x1b[2J\x1b[3J");
  ::close(slave);
  ::close(master);
}

TEST(ConsoleClearTest, OtherOutputIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(Clear(fds[1]));
  ::close(fds[1]);
  EXPECT_EQ(ReadAvailable(fds[0]), "");
  ::close(fds[0]);
  EXPECT_FALSE(Clear(-1));
}

}  // namespace
}  // namespace vantrel::console
