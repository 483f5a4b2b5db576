// The help layouts of the command-line application: application help,
// command help and sub-command help, each a list of sections (a heading alone
// on a line, its body indented by three blanks, an empty line between
// sections), and the rendering of flag and command lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/cli/command.h"

namespace vantrel::internal::cli {

// The switches every level gets: --help, -h everywhere and --version, -v on
// the application.
const Flag& HelpFlag();
const Flag& VersionFlag();
// The help command of the application ("help", "h").
const Command& HelpCommand();

std::string AppHelp(const App& app);
// For a command without sub-commands; `help_name` is e.g. "vantrel upload".
std::string CommandHelp(std::string_view help_name, const Command& command);
// For a command with sub-commands, and for the help a command's action prints.
std::string SubcommandHelp(std::string_view help_name, const Command& command);

// Prints the sub-command help of the context's command on standard output.
void ShowSubcommandHelp(const CommandContext& ctx);

// One flag as the framework renders it: its names, each followed by the
// placeholder (the back-quoted part of the usage text, else "value" for
// flags that take one), a tab, then the usage text without back quotes, the
// default text and the environment variable.
std::string RenderFlagLine(const Flag& flag);

// The rewrite of every rendered flag line: an angle-bracketed placeholder is
// lower-cased where it follows the flag's names and loses its angle brackets
// in the rest of the line.
std::string replaceAngleBracketedPlaceholder(std::string_view line);

}  // namespace vantrel::internal::cli
