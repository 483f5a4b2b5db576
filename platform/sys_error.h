// Errors of failed system calls in the form the tool's messages use:
// "<op> <path>: <cause>", the cause in lower case ("open /x: no such file or
// directory").
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel {

// The text with its first letter in lower case unless it starts an acronym
// ("No such file" -> "no such file", "CRC error" stays).
std::string LowerFirstLetter(std::string text);

// The system's text of an error number, through LowerFirstLetter.
std::string ErrnoText(int err);

// The cause of every error about a file or directory that does not exist.
extern const Error kErrNotExist;

// True when `err` says that a file or directory does not exist.
bool IsNotExist(const Error& err);

// "<op> <path>: <ErrnoText(err)>"; for ENOENT the cause is kErrNotExist.
Error PathError(std::string_view op, std::string_view path, int err);

}  // namespace vantrel
