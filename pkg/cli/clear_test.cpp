#include "pkg/cli/clear.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace vantrel::cli {
namespace {

// Runs Clear with standard output pointing at `fd`, then restores it.
void ClearWithStdoutAt(int fd) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(::dup2(fd, STDOUT_FILENO), 0);
  Clear();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

TEST(ClearTest, ClearsOnlyWhenStandardOutputIsATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ClearWithStdoutAt(fds[1]);
  EXPECT_FALSE(Readable(fds[0], 0));
  ::close(fds[0]);
  ::close(fds[1]);

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ClearWithStdoutAt(slave);
  ASSERT_TRUE(Readable(master, 2000));
  char buf[64];
  const ssize_t n = ::read(master, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))), "\x1b[H\x1b[2J\x1b[3J");
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace vantrel::cli
