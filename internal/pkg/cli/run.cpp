// Parsing of the command line and dispatch to the chosen command.
//
// A flag is written with one or two dashes, its value after "=" or as the
// next argument; a switch takes a value only after "=". "--" ends the flags.
// At the application level, and in a command that has sub-commands, the
// first argument that is not a flag names the (sub-)command; in any other
// command flags and arguments may be mixed.
#include <cstdio>
#include <cstdlib>

#include "internal/pkg/cli/command.h"
#include "internal/pkg/cli/help.h"
#include "platform/fatal.h"
#include "platform/go_text.h"

namespace vantrel::internal::cli {

// The vector is built anew on each call, so callers may keep or change it.
std::vector<std::string> Command::Names() const {
  std::vector<std::string> names{Name};
  names.insert(names.end(), Aliases.begin(), Aliases.end());
  return names;
}

namespace {

// The first match wins. LevelFlags puts the built-in switches last, so a declared flag with the
// alias "h" takes "-h" away from help.
const Flag* FindIn(const std::vector<const Flag*>& flags, std::string_view name) {
  for (const Flag* f : flags) {
    for (const std::string& n : f->Names()) {
      if (n == name) return f;
    }
  }
  return nullptr;
}

// Hidden is not looked at, so a hidden command can be run and asked for help. The pointer refers
// into `commands`.
const Command* FindCommand(const std::vector<Command>& commands, std::string_view name) {
  for (const Command& c : commands) {
    for (const std::string& n : c.Names()) {
      if (n == name) return &c;
    }
  }
  return nullptr;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

const Flag* CommandContext::Find(std::string_view name) const { return FindIn(level_flags_, name); }

const std::vector<Flag>& CommandContext::Flags() const { return command_ ? command_->Flags : app_.Flags; }

// Searches from this level outwards, and the nearest level that declares the name wins, even if
// the flag was not given there, because Parse stores a start value for it. Values are stored under
// the flag's own name, so an alias works as well. A name that no level declares ends in Fatal, as
// there is no value to refer to.
const FlagValue& CommandContext::Value(std::string_view name) const {
  for (const CommandContext* c = this; c; c = c->parent_) {
    if (const Flag* f = c->Find(name)) {
      auto it = c->values_.find(f->Name);
      if (it != c->values_.end()) return it->second;
    }
  }
  Fatal(fmt::format("no flag named '{}'", name));
}

// The nearest level that declares the name gives the answer, so a command's flag hides an outer
// one of the same name even when only the outer one was set. Unlike Value, an unknown name is
// simply not set.
bool CommandContext::IsSet(std::string_view name) const {
  for (const CommandContext* c = this; c; c = c->parent_) {
    if (const Flag* f = c->Find(name)) {
      auto it = c->set_.find(f->Name);
      return it != c->set_.end() && it->second;
    }
  }
  return false;
}

namespace {
// No conversion takes place: reading an Int64 flag with Uint64() ends in Fatal, even if the number
// would fit.
template <class T>
const T& Get(const FlagValue& v, std::string_view name) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  Fatal(fmt::format("flag '{}' has another kind", name));
}
}  // namespace

std::string CommandContext::String(std::string_view name) const { return Get<std::string>(Value(name), name); }
std::vector<std::string> CommandContext::StringSlice(std::string_view name) const {
  return Get<std::vector<std::string>>(Value(name), name);
}
bool CommandContext::Bool(std::string_view name) const { return Get<bool>(Value(name), name); }
int64_t CommandContext::Int64(std::string_view name) const { return Get<int64_t>(Value(name), name); }
uint64_t CommandContext::Uint64(std::string_view name) const { return Get<uint64_t>(Value(name), name); }
Duration CommandContext::DurationValue(std::string_view name) const { return Get<Duration>(Value(name), name); }

// Fills one level's context from its part of the arguments.
class Parser {
 public:
  Parser(CommandContext& cc, std::vector<const Flag*> flags) : cc_(cc), flags_(std::move(flags)) {
    // Lookups by name go through this list, so it must be filled before a value is read. It is
    // copied from the member because the parameter has already been moved from.
    cc_.level_flags_ = flags_;
  }

  // Parses flags from `args`; stops at the first argument that is not a flag
  // unless `interspersed`. The arguments that are not flags land in Args().
  Error Parse(const std::vector<std::string>& args, bool interspersed) {
    // Every flag needs an entry before parsing: Set reads a list flag's entry as a vector, and an
    // action may read flags that were never given.
    for (const Flag* f : flags_) cc_.values_[f->Name] = f->ZeroValue();
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--") {
        cc_.args_.insert(cc_.args_.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
        break;
      }
      // A lone "-" and an empty string count as arguments, not as flags.
      if (a.size() < 2 || a[0] != '-') {
        if (!interspersed) {
          // The argument that stops the parse is kept as the first of Args(). The caller takes the
          // command name from there and leaves the flags behind it to the next level.
          cc_.args_.insert(cc_.args_.end(), args.begin() + static_cast<ptrdiff_t>(i), args.end());
          break;
        }
        cc_.args_.push_back(a);
        continue;
      }
      // One dash or two make no difference: "-text=v1" and "--text=v1" both give "text=v1". A
      // third dash stays in the body and is rejected below.
      std::string_view body = std::string_view(a).substr(a[1] == '-' ? 2 : 1);
      if (body.empty() || body[0] == '-' || body[0] == '=') return Errorf("bad flag syntax '{}'", a);
      size_t eq = body.find('=');
      // Only the first "=" separates, so "--text=a=b" has the value "a=b". Without one, the name
      // is the whole body.
      std::string_view name = body.substr(0, eq);
      // Messages repeat the flag with the dashes the user typed: "--sw=maybe" is 10 bytes and its
      // body 8, so 2 dashes are put before "sw".
      std::string typed = a.substr(0, a.size() - body.size()) + std::string(name);
      const Flag* f = FindIn(flags_, name);
      if (!f) return Errorf("unknown flag '{}'", typed);
      std::string value;
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (f->Kind == FlagKind::Switch) {
        value = "true";
      } else {
        if (i + 1 >= args.size()) return Errorf("flag '{}' needs a value", typed);
        // The next argument is taken whatever it looks like, so "-n -1" reads -1, and "--text --"
        // sets the text to "--" without ending the flags.
        value = args[++i];
      }
      // The third argument is false on the first use and true afterwards. It goes by the flag's
      // own name, so a repeat through an alias also appends to a list.
      if (Error err = Set(*f, value, cc_.set_[f->Name])) {
        return Errorf("invalid value {} for flag '{}': {}", go_text::Quote(value), typed, err);
      }
      cc_.set_[f->Name] = true;
    }
    // The environment comes second and skips flags already set, so the command line wins. A
    // variable that exists but is empty still counts as set, while a missing one leaves the
    // default.
    for (const Flag* f : flags_) {
      if (f->EnvVar.empty() || cc_.set_[f->Name]) continue;
      const char* env = std::getenv(f->EnvVar.c_str());
      if (!env) continue;
      if (Error err = Set(*f, env, false)) {
        return Errorf("invalid value {} of environment variable {} for flag '--{}': {}", go_text::Quote(env),
                      f->EnvVar, f->Name, err);
      }
      cc_.set_[f->Name] = true;
    }
    return {};
  }

  // Runs the checks of the flags that are set, in declaration order.
  Error Check() const {
    // Checks run after both passes of Parse, so a check may read other flags of this level and of
    // the outer ones. The first error keeps the later checks from running.
    for (const Flag* f : flags_) {
      if (f->Check && cc_.IsSet(f->Name)) {
        if (Error err = f->Check(cc_)) return err;
      }
    }
    return {};
  }

 private:
  // A list flag given again appends; the first value given replaces the default.
  Error Set(const Flag& f, std::string_view text, bool again) {
    if (f.Kind == FlagKind::TextList) {
      auto& list = std::get<std::vector<std::string>>(cc_.values_[f.Name]);
      // With a default of "x", "--list a,b --list c" gives a, b, c: the first use clears the
      // default and the second one appends.
      if (!again) list.clear();
      for (std::string& piece : SplitListValue(text)) list.push_back(std::move(piece));
      return {};
    }
    // The value is stored only after it was parsed, so a failure leaves the previous one in place.
    Result<FlagValue> v = ParseFlagValue(f.Kind, text);
    if (!v) return v.error();
    cc_.values_[f.Name] = std::move(*v);
    return {};
  }

  CommandContext& cc_;
  std::vector<const Flag*> flags_;
};

namespace {

// Hidden flags are included, unlike in VisibleFlags, so they can still be set. The pointers refer
// into `declared`, which must outlive the parser and the context.
std::vector<const Flag*> LevelFlags(const std::vector<Flag>& declared, bool app_level) {
  std::vector<const Flag*> flags;
  for (const Flag& f : declared) flags.push_back(&f);
  flags.push_back(&HelpFlag());
  if (app_level) flags.push_back(&VersionFlag());
  return flags;
}

std::string HelpOf(std::string_view help_name, const Command& c) {
  return c.Subcommands.empty() ? CommandHelp(help_name, c) : SubcommandHelp(help_name, c);
}

// Handles one level and calls itself for a sub-command. Each context points to its parent on the
// stack, which stays alive until the inner call returns; that is what lets an action read flags of
// outer levels.
Error RunCommand(const CommandContext& parent, const Command& cmd, const std::vector<std::string>& args) {
  CommandContext cc(parent.Root(), parent.Application(), &cmd, &parent, parent.HelpName() + " " + cmd.Name);
  bool leaf = cmd.Subcommands.empty();
  Parser p(cc, LevelFlags(cmd.Flags, false));
  // With sub-commands, parsing has to stop at the first argument; otherwise the sub-command's
  // flags would be looked up at this level and be reported as unknown.
  if (Error err = p.Parse(args, leaf)) return err;
  // Help comes before the checks, so it can be shown even when a check would fail.
  if (cc.Bool("help")) {
    Print(HelpOf(cc.HelpName(), cmd));
    return {};
  }
  if (Error err = p.Check()) return err;
  if (!leaf && !cc.Args().empty()) {
    const std::string& name = cc.Args().front();
    if (const Command* sub = FindCommand(cmd.Subcommands, name)) {
      return RunCommand(cc, *sub, std::vector<std::string>(cc.Args().begin() + 1, cc.Args().end()));
    }
    // A command that has an action takes an unmatched name as an ordinary argument; without an
    // action the name is an error.
    if (!cmd.Action) return Errorf("unknown command '{}'", name);
  }
  if (!cmd.Action) {
    Print(SubcommandHelp(cc.HelpName(), cmd));
    return {};
  }
  return cmd.Action(cc);
}

// The help command: the application's help, or that of the named command.
Error RunHelp(const CommandContext& top, const std::vector<std::string>& args) {
  const App& app = top.Application();
  if (args.empty()) {
    Print(AppHelp(app));
    return {};
  }
  // Only the first word is looked up, and only among the application's commands, not their
  // sub-commands.
  const Command* c = FindCommand(app.Commands, args.front());
  if (!c) return Errorf("unknown help topic '{}'", args.front());
  // The page shows the command's own name even if it was asked for by an alias.
  Print(HelpOf(app.Name + " " + c->Name, *c));
  return {};
}

}  // namespace

Error Run(const App& app, const std::vector<std::string>& args, const vantrel::Context& root) {
  CommandContext top(root, app, nullptr, nullptr, app.Name);
  Parser p(top, LevelFlags(app.Flags, true));
  // The first element is the program's name and is skipped; an empty list is accepted and leads to
  // the application help.
  std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  if (Error err = p.Parse(rest, false)) return err;
  if (top.Bool("help")) {
    Print(AppHelp(app));
    return {};
  }
  // When both switches are given, help wins. Neither waits for the checks.
  if (top.Bool("version")) {
    Print(app.Name + " version " + app.Version + "\n");
    return {};
  }
  if (Error err = p.Check()) return err;
  if (top.Args().empty()) {
    Print(AppHelp(app));
    return {};
  }
  const std::string& name = top.Args().front();
  std::vector<std::string> cmd_args(top.Args().begin() + 1, top.Args().end());
  if (const Command* c = FindCommand(app.Commands, name)) return RunCommand(top, *c, cmd_args);
  // Declared commands are searched first, so an application can replace the help command with one
  // of its own.
  for (const std::string& n : HelpCommand().Names()) {
    if (n == name) return RunHelp(top, cmd_args);
  }
  return Errorf("unknown command '{}'", name);
}

}  // namespace vantrel::internal::cli
