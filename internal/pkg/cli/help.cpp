/*
 * Builds the help pages as strings, with one function for each of the three layouts. A layout
 * picks the visible flags, makes the body of every section and hands the bodies to a Sections
 * object, which joins them. Each flag passes through RenderFlagLine, then
 * replaceAngleBracketedPlaceholder, then AlignedBlock; the tab written by the first step is what
 * the last one splits and aligns on. Output happens in ShowSubcommandHelp alone, while the other
 * functions return text for the caller to print.
 */
#include "internal/pkg/cli/help.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <re2/re2.h>

namespace vantrel::internal::cli {

namespace {

constexpr std::string_view kIndent = "   ";

// The search goes on behind each hit in the source, so a replacement that contains `from` is not
// replaced again. An empty `from` would match at every position without moving forward, hence the
// early return.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the argument, so the argument must outlive it. Text of blanks alone
// returns early because the second search needs a character to find.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Lines of "left\tright" with the right parts aligned two blanks after the
// longest left part, each indented.
std::string AlignedBlock(const std::vector<std::string>& lines) {
  // The width counts bytes, and a line without a tab adds nothing to it.
  size_t width = 0;
  for (const std::string& l : lines) width = std::max(width, l.find('\t') == std::string::npos ? 0 : l.find('\t'));
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    size_t tab = l.find('\t');
    out += kIndent;
    if (tab == std::string::npos) {
      out += l;
      continue;
    }
    std::string left = l.substr(0, tab);
    out += left;
    // No left part is longer than `width`, so the subtraction cannot wrap. With "--dir <dir>" (11
    // bytes) and "--help, -h" (10 bytes) the width is 11, and the two lines get 2 and 3 blanks.
    out.append(width - left.size() + 2, ' ');
    out += l.substr(tab + 1);
  }
  return out;
}

// The pointers refer into `flags` and to the static built-in switches, so the caller's vector must
// stay alive and unchanged while the result is used.
std::vector<const Flag*> VisibleFlags(const std::vector<Flag>& flags, bool app_level) {
  std::vector<const Flag*> out;
  for (const Flag& f : flags) {
    if (!f.Hidden) out.push_back(&f);
  }
  out.push_back(&HelpFlag());
  if (app_level) out.push_back(&VersionFlag());
  return out;
}

// The flags of a section: one aligned block, or, when any flag has a
// category, the flags without one first and then one block per category
// under its name.
std::string FlagsBody(const std::vector<const Flag*>& flags) {
  std::vector<std::string> categories;
  for (const Flag* f : flags) {
    if (!f->Category.empty() && std::find(categories.begin(), categories.end(), f->Category) == categories.end()) {
      categories.push_back(f->Category);
    }
  }
  // Categories appear in byte order, not in the order of declaration; within a category the flags
  // keep their order.
  std::sort(categories.begin(), categories.end());
  // Each block computes its own width, so a long flag in one category does not push the text of
  // another to the right.
  auto block = [&](const std::string& category) {
    std::vector<std::string> lines;
    for (const Flag* f : flags) {
      if (f->Category == category) lines.push_back(replaceAngleBracketedPlaceholder(RenderFlagLine(*f)));
    }
    return AlignedBlock(lines);
  };
  // The built-in switches have no category and therefore land in this first block.
  std::string body = block("");
  for (const std::string& c : categories) {
    body += "\n\n";
    body += kIndent;
    body += c;
    body += "\n\n";
    body += block(c);
  }
  return body;
}

// Hidden commands are left out here only; FindCommand in run.cpp still finds them by name.
std::string CommandsBody(const std::vector<Command>& commands, bool with_help) {
  std::vector<std::string> lines;
  auto add = [&](const Command& c) {
    std::string names;
    for (const std::string& n : c.Names()) names += (names.empty() ? "" : ", ") + n;
    lines.push_back(names + "\t" + c.Usage);
  };
  for (const Command& c : commands) {
    if (!c.Hidden) add(c);
  }
  // The help command is not part of the application's command list, so it has to be added by hand,
  // after the declared ones.
  if (with_help) add(HelpCommand());
  return AlignedBlock(lines);
}

bool HasVisible(const std::vector<Command>& commands) {
  return std::any_of(commands.begin(), commands.end(), [](const Command& c) { return !c.Hidden; });
}

std::string ArgsPart(const std::string& args_usage) { return args_usage.empty() ? "[arguments...]" : args_usage; }

std::string NameLine(std::string_view indent, std::string_view help_name, std::string_view usage) {
  std::string line = std::string(indent) + std::string(help_name);
  if (!usage.empty()) line += " - " + std::string(usage);
  return line;
}

// Collects the sections of one page. An empty body drops its heading too, so callers may add a
// section without checking for content first. The blank line goes in front of every section but
// the first, and Text() ends the page with one newline.
class Sections {
 public:
  void Add(std::string_view heading, const std::string& body) {
    if (body.empty()) return;
    if (!text_.empty()) text_ += "\n\n";
    text_ += heading;
    text_ += '\n';
    text_ += body;
  }
  std::string Text() const { return text_ + "\n"; }

 private:
  std::string text_;
};

}  // namespace

// The static object is built on the first call and keeps its address, so flag lists may hold a
// pointer to it.
const Flag& HelpFlag() {
  static const Flag f{.Name = "help", .Aliases = {"h"}, .Kind = FlagKind::Switch, .Usage = "show help"};
  return f;
}

const Flag& VersionFlag() {
  static const Flag f{.Name = "version", .Aliases = {"v"}, .Kind = FlagKind::Switch, .Usage = "print the version"};
  return f;
}

const Command& HelpCommand() {
  static const Command c{.Name = "help", .Aliases = {"h"}, .Usage = "Shows a list of commands or help for one command"};
  return c;
}

// For an application "tool" that has commands, the usage line reads "   tool [<global options>]
// <command> [arguments...]".
std::string AppHelp(const App& app) {
  std::vector<const Flag*> flags = VisibleFlags(app.Flags, true);
  Sections s;
  s.Add("NAME:", NameLine(kIndent, app.Name, app.Usage));
  std::string usage = std::string(kIndent) + app.Name + " ";
  if (!flags.empty()) usage += "[<global options>]";
  if (!app.Commands.empty()) usage += " <command>";
  s.Add("USAGE:", usage + " " + ArgsPart(""));
  if (!app.Version.empty()) s.Add("VERSION:", std::string(kIndent) + app.Version);
  s.Add("COMMANDS:", CommandsBody(app.Commands, true));
  s.Add("GLOBAL OPTIONS:", FlagsBody(flags));
  return s.Text();
}

std::string CommandHelp(std::string_view help_name, const Command& command) {
  std::vector<const Flag*> flags = VisibleFlags(command.Flags, false);
  Sections s;
  // The name line has four blanks here and three in SubcommandHelp; the tests compare both.
  s.Add("NAME:", NameLine("    ", help_name, command.Usage));
  std::string usage = std::string(kIndent) + std::string(help_name);
  if (!flags.empty()) usage += " [<options>]";
  s.Add("USAGE:", usage + " " + ArgsPart(command.ArgsUsage));
  if (!command.Category.empty()) s.Add("CATEGORY:", std::string(kIndent) + command.Category);
  // Only the start of the text is indented, so further lines of a description must bring their own
  // blanks.
  if (!command.Description.empty()) s.Add("DESCRIPTION:", std::string(kIndent) + command.Description);
  s.Add("OPTIONS:", FlagsBody(flags));
  return s.Text();
}

std::string SubcommandHelp(std::string_view help_name, const Command& command) {
  std::vector<const Flag*> flags = VisibleFlags(command.Flags, false);
  Sections s;
  s.Add("NAME:", NameLine(kIndent, help_name, command.Usage));
  std::string usage = std::string(kIndent) + std::string(help_name);
  if (!flags.empty()) usage += " [<options>] <command>";
  s.Add("USAGE:", usage + " " + ArgsPart(command.ArgsUsage));
  if (!command.Description.empty()) s.Add("DESCRIPTION:", std::string(kIndent) + command.Description);
  // The help command is not listed, since RunCommand looks up names among the declared
  // sub-commands only.
  if (HasVisible(command.Subcommands)) s.Add("COMMANDS:", CommandsBody(command.Subcommands, false));
  s.Add("OPTIONS:", FlagsBody(flags));
  return s.Text();
}

// The context must belong to a command, because Cmd() is dereferenced; Run creates the
// application's own context without one.
void ShowSubcommandHelp(const CommandContext& ctx) {
  std::string text = SubcommandHelp(ctx.HelpName(), *ctx.Cmd());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string RenderFlagLine(const Flag& flag) {
  std::string usage = flag.Usage;
  std::string placeholder;
  // Only the first pair of back quotes counts. A single back quote stays in the text and the flag
  // is treated as having no placeholder of its own. An empty pair gives an empty placeholder, so
  // the names then stand alone even for a flag that takes a value.
  size_t open = usage.find('`');
  size_t close = open == std::string::npos ? std::string::npos : usage.find('`', open + 1);
  if (close != std::string::npos) {
    placeholder = usage.substr(open + 1, close - open - 1);
    usage = usage.substr(0, open) + placeholder + usage.substr(close + 1);
  } else if (flag.Kind != FlagKind::Switch) {
    placeholder = "value";
  }
  std::string names;
  for (const std::string& n : flag.Names()) {
    if (!names.empty()) names += ", ";
    names += (n.size() == 1 ? "-" : "--") + n;
    if (!placeholder.empty()) names += " " + placeholder;
  }
  std::string rest = usage;
  if (!flag.DefaultText.empty()) rest += " (default: " + flag.DefaultText + ")";
  if (!flag.EnvVar.empty()) rest += " [$" + flag.EnvVar + "]";
  // The tab must be there even when the rest is empty, as it marks where the names end.
  return names + "\t" + rest;
}

std::string replaceAngleBracketedPlaceholder(std::string_view line) {
  // Matches the optional blanks, a first name with two dashes and the names after it. Group 2 is
  // the bracketed placeholder behind the first name, with its leading blank; that one decides what
  // is replaced in the whole line.
  static const RE2 kNames(R"(^(\s*--\S+( <\S+>)?)(, --?\S+( <\S+>)?)*)");
  re2::StringPiece groups[3];
  if (!kNames.Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), RE2::UNANCHORED, groups, 3)) {
    return std::string(line);
  }
  // A group that took no part in the match may have a null data pointer, so an empty string stands
  // in for it.
  std::string placeholder(TrimBlanks(std::string_view(groups[2].data() ? groups[2].data() : "", groups[2].size())));
  if (placeholder.empty()) return std::string(line);
  size_t names_end = groups[0].size();  // the match begins at the line's start
  // For "   --work-dir <Dir>\tWorking <Dir>" the names part is the first 19 bytes and becomes "
  // --work-dir <dir>", while the rest becomes "\tWorking Dir". The comparison is exact, so a
  // placeholder in other letter case is left alone.
  std::string names = ReplaceAll(std::string(line.substr(0, names_end)), placeholder, Lower(placeholder));
  // The pattern guarantees a bracket at both ends with something between them, so cutting one byte
  // from each side is in range.
  std::string bare = placeholder.substr(1, placeholder.size() - 2);
  std::string rest = ReplaceAll(std::string(line.substr(names_end)), placeholder, bare);
  return names + rest;
}

}  // namespace vantrel::internal::cli
