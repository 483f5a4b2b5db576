/*
 * Turns errno values into the tool's message style and lets callers recognise a missing file by
 * its cause.
 */
#include "platform/sys_error.h"

#include <cerrno>
#include <system_error>

namespace vantrel {

std::string LowerFirstLetter(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::string ErrnoText(int err) { return LowerFirstLetter(std::error_code(err, std::generic_category()).message()); }

const Error kErrNotExist = Error::New("no such file or directory");

bool IsNotExist(const Error& err) { return Is(err, kErrNotExist); }

Error PathError(std::string_view op, std::string_view path, int err) {
  // ENOENT passes the shared kErrNotExist itself, the value IsNotExist looks for; other numbers
  // contribute only their text.
  if (err == ENOENT) return Errorf("{} {}: {}", op, path, kErrNotExist);
  return Error::New(std::string(op) + " " + std::string(path) + ": " + ErrnoText(err));
}

}  // namespace vantrel
