// Commands and the application record of the command-line framework, and
// the context a command's checks and action read their flags from.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/cli/flag.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::internal::cli {

struct Command {
  std::string Name{};
  std::vector<std::string> Aliases{};
  std::string Usage{};
  std::string ArgsUsage{};  // empty: help shows "[arguments...]"
  std::string Category{};
  std::string Description{};
  bool Hidden = false;  // not listed in help, but runs when named
  std::vector<Flag> Flags{};
  std::vector<Command> Subcommands{};
  // Null for a command of sub-commands only: naming it shows its help.
  std::function<Error(const CommandContext&)> Action{};

  std::vector<std::string> Names() const;
};

struct App {
  std::string Name{};  // shown in help and usage lines
  std::string Usage{};
  std::string Version{};
  std::vector<Flag> Flags{};  // global flags
  std::vector<Command> Commands{};
};

// The parsed flags and arguments of one command of a run, linked to those of
// the commands above it; a flag that the command lacks is looked up there.
class CommandContext {
 public:
  CommandContext(const vantrel::Context& root, const App& app, const Command* command,
                 const CommandContext* parent, std::string help_name)
      : root_(root), app_(app), command_(command), parent_(parent), help_name_(std::move(help_name)) {}

  // The run's root cancellation context.
  const vantrel::Context& Root() const { return root_; }
  const App& Application() const { return app_; }
  // Null at the application level.
  const Command* Cmd() const { return command_; }
  const CommandContext* Parent() const { return parent_; }
  // The program's name followed by the names of the commands, e.g. "vantrel upload".
  const std::string& HelpName() const { return help_name_; }
  // The arguments that are not flags, in the order given.
  const std::vector<std::string>& Args() const { return args_; }

  // True when the flag was given on the command line or by its environment
  // variable.
  bool IsSet(std::string_view name) const;
  std::string String(std::string_view name) const;
  std::vector<std::string> StringSlice(std::string_view name) const;
  bool Bool(std::string_view name) const;
  int64_t Int64(std::string_view name) const;
  uint64_t Uint64(std::string_view name) const;
  Duration DurationValue(std::string_view name) const;

  // The flags this level declares (the global flags at the application level).
  const std::vector<Flag>& Flags() const;

 private:
  friend class Parser;
  // The value of a flag named `name` (or one of its aliases), searching this
  // command and then those above it; stops the process for a name that no
  // command declares.
  const FlagValue& Value(std::string_view name) const;
  const Flag* Find(std::string_view name) const;

  const vantrel::Context& root_;
  const App& app_;
  const Command* command_;
  const CommandContext* parent_;
  std::string help_name_;
  std::vector<std::string> args_;
  std::vector<const Flag*> level_flags_;  // the declared flags and the framework's switches
  std::map<std::string, FlagValue, std::less<>> values_;  // by the flag's own name
  std::map<std::string, bool, std::less<>> set_;
};

// Parses the arguments (the first being the program's name), applies the
// environment fallbacks and defaults, runs the checks of the flags that are
// set and then the chosen command's action, or shows help. Help goes to
// standard output.
Error Run(const App& app, const std::vector<std::string>& args, const vantrel::Context& root);

}  // namespace vantrel::internal::cli
