/*
 * Wraps isatty, so a bad descriptor simply counts as no terminal.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace vantrel {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace vantrel
