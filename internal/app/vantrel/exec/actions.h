// The actions of the `upload` and `corvane version` commands: each sets the
// log level, turns the flags into its option record and runs it.
#pragma once

#include "internal/pkg/cli/command.h"

namespace vantrel::exec {

// Checks the tokens, the measurement UUIDs and the client key pair; without
// zip files and without an upload directory it prints the command's help.
Error UploadAction(const internal::cli::CommandContext& ctx);
Error VersionAction(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::exec
