// A pseudo-terminal for tests of what a program writes to a terminal: the
// slave side is a terminal, and what is written to it is read on the master
// side.
//
//   auto pty = test::PseudoTerminal::Open();
//   if (!pty) GTEST_SKIP() << "no pseudo-terminals here";
//   ::write(pty->Slave(), "x", 1);
//   EXPECT_EQ(test::ReadAvailable(pty->Master()), "x");
#pragma once

#include <memory>
#include <string>

namespace vantrel::test {

class PseudoTerminal {
 public:
  // A new pair, or null when the system has no pseudo-terminals.
  static std::unique_ptr<PseudoTerminal> Open();
  ~PseudoTerminal();  // closes both sides
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }

 private:
  PseudoTerminal(int master, int slave) : master_(master), slave_(slave) {}

  int master_;
  int slave_;
};

// What can be read from `fd` (a pseudo-terminal's master side or a pipe's
// reading end), waiting at most 2 s for the first byte and 100 ms for each
// further one.
std::string ReadAvailable(int fd);

}  // namespace vantrel::test
