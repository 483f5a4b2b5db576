// Clearing the console between redraws of a live display.
#pragma once

#include "platform/error.h"

namespace vantrel::console {

// The escape sequence that moves the cursor home and erases the screen and
// its scroll-back.
inline constexpr char kClearSequence[] = "\x1b[H\x1b[2J\x1b[3J";

// Clears the terminal on `fd`; does nothing when `fd` is not a terminal, so
// redirected output holds no control codes. Returns the error of a failed
// write.
Error Clear(int fd);

}  // namespace vantrel::console
