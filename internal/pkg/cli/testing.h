// For tests of flags: parses `args` with `flags` on a one-command
// application and hands the command's context to `read`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/pkg/cli/command.h"

namespace vantrel::internal::cli {

inline Error RunWithFlags(std::vector<Flag> flags, std::vector<std::string> args,
                          const std::function<Error(const CommandContext&)>& read) {
  App app{.Name = "tool", .Commands = {Command{.Name = "cmd", .Flags = std::move(flags), .Action = read}}};
  args.insert(args.begin(), {"tool", "cmd"});
  return Run(app, args, Context::Background());
}

}  // namespace vantrel::internal::cli
