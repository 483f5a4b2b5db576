// How a store names the file an error is about, so that a user with several
// exports in one run can tell which one failed.
#pragma once

#include <filesystem>

#include "platform/error.h"

namespace vantrel::model {

// `err` with the file named at its end: "<err> (in <path>)", control
// characters of the path escaped. It wraps `err`, so the kind of error is
// still recognised.
Error InFile(const Error& err, const std::filesystem::path& path);

}  // namespace vantrel::model
