// The work directory of one upload run: a new directory into which every
// export zip is unpacked, removed again when the run ends.
#pragma once

#include <string>

#include "platform/error.h"

namespace vantrel::exec {

// Makes a new directory inside `work_dir_option` (which must be an existing
// directory), or inside the system's temporary directory when the option is
// empty, named by the executable's file name, "-" and a random suffix.
Result<std::string> SetupWorkDir(const std::string& work_dir_option);

// Removes the directory made by SetupWorkDir and everything in it, without
// following links; errors are ignored.
void RemoveWorkDir(const std::string& work_dir);

}  // namespace vantrel::exec
