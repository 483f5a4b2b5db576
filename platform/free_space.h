// The free space of a file system, as an unprivileged user may use it: what
// an unpacking step compares its declared sizes with before it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/error.h"

namespace vantrel {

// Bytes free for unprivileged users on the file system that holds `dir`.
// Error: "statfs <dir>: <cause>".
Result<uint64_t> FreeSpace(const std::string& dir);

// FreeSpace, or a stand-in for it in tests.
using FreeSpaceFunc = std::function<Result<uint64_t>(const std::string& dir)>;

}  // namespace vantrel
