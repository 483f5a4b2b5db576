// Terminal detection for the console output.
#pragma once

namespace vantrel {

// True when the file descriptor is a terminal.
bool IsTerminal(int fd);

}  // namespace vantrel
