/*
 * Runs complete command lines through Run on a small application and looks at what reached the
 * action. The fixture's checks and action write into its fields, so a test can tell which flags
 * counted as set, in what order their checks ran and whether the action was reached. Two flags
 * fall back to environment variables, which belong to the whole process; the tests that depend on
 * them set or clear them first.
 */
#include "internal/pkg/cli/command.h"

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::internal::cli {
namespace {

using ::testing::ElementsAre;

// An application with one command whose action records what it read.
struct Fixture {
  std::vector<std::string> checked;  // flags whose check ran, in order
  std::vector<std::string> args;
  std::string text;
  std::vector<std::string> list;
  bool sw = false;
  bool ran = false;

  App MakeApp() {
    // The name is captured by value because the returned check outlives this call. The check
    // always succeeds and only leaves a trace.
    auto check = [this](std::string name) {
      return [this, name](const CommandContext&) -> Error {
        checked.push_back(name);
        return {};
      };
    };
    // The switch defaults to true, so "--sw=false" can be told from a switch that was not given.
    Command cmd{
        .Name = "run",
        .Flags =
            {
                Flag{.Name = "text", .Aliases = {"t"}, .EnvVar = "CLI_TEST_TEXT", .Check = check("text")},
                Flag{.Name = "list", .Kind = FlagKind::TextList, .EnvVar = "CLI_TEST_LIST", .Check = check("list")},
                Flag{.Name = "sw", .Kind = FlagKind::Switch, .Default = FlagValue(true), .Check = check("sw")},
                Flag{.Name = "n", .Kind = FlagKind::Int64, .Check = check("n")},
            },
        .Action =
            [this](const CommandContext& c) -> Error {
              ran = true;
              args = c.Args();
              text = c.String("text");
              list = c.StringSlice("list");
              sw = c.Bool("sw");
              // The flag belongs to the application, so reading it here also tests the lookup in
              // the parent context.
              if (c.String("global") == "fail") return Error::New("action failed");
              return {};
            },
    };
    return App{.Name = "tool",
               .Flags = {Flag{.Name = "global", .Aliases = {"g"}, .Check = check("global")}},
               .Commands = {cmd, Command{.Name = "hidden", .Hidden = true, .Action = [this](const CommandContext&) {
                                           ran = true;
                                           return Error{};
                                         }}}};
  }

  Error Run(std::vector<std::string> args) {
    App app = MakeApp();
    // Run skips the first element, so the program's name is put in front of the arguments under
    // test.
    args.insert(args.begin(), "tool");
    return cli::Run(app, args, Context::Background());
  }
};

TEST(RunTest, ParsesFlagForms) {
  ::unsetenv("CLI_TEST_TEXT");
  ::unsetenv("CLI_TEST_LIST");
  Fixture f;
  // "-g x" belongs to the application and "run" ends that level. The command then mixes arguments
  // and flags: " a , b," gives the pieces "a", "b" and an empty one, "-list=c" appends "c", and
  // "--n" behind "--" is a plain argument.
  ASSERT_FALSE(f.Run({"-g", "x", "run", "a.zip", "-text=v1", "--t", "v2", "--list", " a , b,", "b.zip",
                      "-list=c", "--sw=false", "--", "--n"}));
  EXPECT_TRUE(f.ran);
  EXPECT_EQ(f.text, "v2") << "the last value wins";
  EXPECT_THAT(f.list, ElementsAre("a", "b", "", "c"));
  EXPECT_FALSE(f.sw);
  EXPECT_THAT(f.args, ElementsAre("a.zip", "b.zip", "--n"));
  // The text flag is given twice, but its check runs once.
  EXPECT_THAT(f.checked, ElementsAre("global", "text", "list", "sw")) << "declaration order, set flags only";
}

TEST(RunTest, EnvironmentFallbackCountsAnEmptyValueAsSet) {
  ::setenv("CLI_TEST_TEXT", "", 1);
  ::setenv("CLI_TEST_LIST", "x, y", 1);
  Fixture f;
  ASSERT_FALSE(f.Run({"run"}));
  EXPECT_EQ(f.text, "");
  EXPECT_THAT(f.list, ElementsAre("x", "y"));
  EXPECT_TRUE(f.sw) << "default";
  // The empty text still triggers its check, while the switch keeps its default and has none run.
  EXPECT_THAT(f.checked, ElementsAre("text", "list"));

  // A second fixture starts with empty records, so nothing from the first run can leak in.
  Fixture g;
  ASSERT_FALSE(g.Run({"run", "--text", "cli", "--list", "z"}));
  EXPECT_EQ(g.text, "cli") << "the command line wins over the environment";
  // The list from the environment is not appended to the one from the command line.
  EXPECT_THAT(g.list, ElementsAre("z"));
  ::unsetenv("CLI_TEST_TEXT");
  ::unsetenv("CLI_TEST_LIST");
}

TEST(RunTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // "-x" fails at the application level, before the command is looked up. "-n" is reported with
  // one dash, as typed. In the last case parsing succeeds, and the action's own error must come
  // back unchanged.
  std::vector<Case> cases = {
      {{"run", "--nope"}, "unknown flag '--nope'"},
      {{"-x", "run"}, "unknown flag '-x'"},
      {{"run", "--text"}, "flag '--text' needs a value"},
      {{"run", "--sw=maybe"}, "invalid value \"maybe\" for flag '--sw': must be true or false"},
      {{"run", "-n", "1.5"}, "invalid value \"1.5\" for flag '-n': must be an integer"},
      {{"run", "---text=a"}, "bad flag syntax '---text=a'"},
      {{"walk"}, "unknown command 'walk'"},
      {{"-g", "fail", "run"}, "action failed"},
  };
  for (const Case& c : cases) {
    Fixture f;
    Error err = f.Run(c.args);
    EXPECT_EQ(err.Message(), c.want) << c.args.front();
  }
}

TEST(RunTest, HiddenCommandRunsAndFailingCheckStopsTheRun) {
  Fixture f;
  ASSERT_FALSE(f.Run({"hidden"}));
  EXPECT_TRUE(f.ran);

  App app = Fixture{}.MakeApp();
  bool ran = false;
  // Index 3 is the flag "n" in MakeApp, so this depends on the order of declaration there.
  app.Commands[0].Flags[3].Check = [](const CommandContext& c) -> Error {
    return c.Int64("n") < 0 ? Error::New("n is negative") : Error{};
  };
  app.Commands[0].Action = [&](const CommandContext&) {
    ran = true;
    return Error{};
  };
  // "-1" is read as the value of "-n", not as a flag, so the error comes from the check and not
  // from the parser.
  EXPECT_EQ(cli::Run(app, {"tool", "run", "-n", "-1"}, Context::Background()).Message(), "n is negative");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vantrel::internal::cli
