/*
 * Checks that a pseudo-terminal receives the exact sequence and that a pipe receives nothing.
 */
#include "platform/console/clear.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/pseudo_terminal.h"

namespace vantrel::console {
namespace {

TEST(ConsoleClearTest, TerminalGetsTheClearSequence) {
  auto pty = test::PseudoTerminal::Open();
  if (!pty) GTEST_SKIP() << "no pseudo-terminals here";
  EXPECT_FALSE(Clear(pty->Slave()));
  EXPECT_EQ(test::ReadAvailable(pty->Master()), "\x1b[H\x1b[2J\x1b[3J");
}

TEST(ConsoleClearTest, OtherOutputIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(Clear(fds[1]));
  ::close(fds[1]);
  // With the write end closed, reading ends at once if nothing was written.
  EXPECT_EQ(test::ReadAvailable(fds[0]), "");
  ::close(fds[0]);
  // Not a terminal either, so no write is tried and no error comes back.
  EXPECT_FALSE(Clear(-1));
}

}  // namespace
}  // namespace vantrel::console
