/*
 * Checks IsTerminal with both ends of a pipe, a closed descriptor, a negative one and a
 * pseudo-terminal.
 */
#include "platform/terminal.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/pseudo_terminal.h"

namespace vantrel {
namespace {

TEST(TerminalTest, PipesAndClosedDescriptorsAreNotTerminals) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(IsTerminal(fds[0]));
  EXPECT_FALSE(IsTerminal(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
  // The array still holds the number, but it no longer names an open descriptor.
  EXPECT_FALSE(IsTerminal(fds[0]));
  EXPECT_FALSE(IsTerminal(-1));
}

TEST(TerminalTest, PseudoTerminalIsATerminal) {
  auto pty = test::PseudoTerminal::Open();
  if (!pty) GTEST_SKIP() << "no pseudo-terminals here";
  EXPECT_TRUE(IsTerminal(pty->Slave()));
}

}  // namespace
}  // namespace vantrel
