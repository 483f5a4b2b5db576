/*
 * Reports through stdio, then leaves by _Exit, so no atexit handlers or static destructors run.
 */
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace vantrel {

void Fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(2);
}

}  // namespace vantrel
