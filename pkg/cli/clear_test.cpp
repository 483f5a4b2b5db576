#include "pkg/cli/clear.h"

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "tests/support/pseudo_terminal.h"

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

TEST(ClearTest, ClearsOnlyWhenStandardOutputIsATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ClearWithStdoutAt(fds[1]);
  ::close(fds[1]);
  EXPECT_EQ(test::ReadAvailable(fds[0]), "");
  ::close(fds[0]);

  auto pty = test::PseudoTerminal::Open();
  if (!pty) GTEST_SKIP() << "no pseudo-terminals here";
  ClearWithStdoutAt(pty->Slave());
  EXPECT_EQ(test::ReadAvailable(pty->Master()), "\x1b[H\x1b[2J\x1b[3J");
}

}  // namespace
}  // namespace vantrel::cli
