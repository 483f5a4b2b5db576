/*
 * Checks the help text from the smallest step to the whole page: first the placeholder rewrite on
 * finished lines, then the rendering of single flags, then complete layouts. The expected strings
 * are spelled out blank by blank, so a change of indent, order or padding shows up here. The first
 * two tests work on tab-separated lines, and in the third the tab has been turned into padding.
 */
#include "internal/pkg/cli/help.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::internal::cli {
namespace {

TEST(HelpTest, FlagLineRewrite) {
  struct Case {
    std::string line, want;
  };
  std::vector<Case> cases = {
      // Placeholder lower-cased after every name, bare in the rest.
      {"--measurement-uuid <UUID>, -m <UUID>\tMeasurement <UUID> to process",
       "--measurement-uuid <uuid>, -m <uuid>\tMeasurement UUID to process"},
      {"--log <level>, -l <level>\tLog <level> (t[race]) (default: quiet) [$AGENT_LOG]",
       "--log <level>, -l <level>\tLog level (t[race]) (default: quiet) [$AGENT_LOG]"},
      // Leading blanks are part of the names part.
      {"   --work-dir <Dir>\tWorking <Dir>. <Dir> again", "   --work-dir <dir>\tWorking Dir. Dir again"},
      // No angle brackets: unchanged.
      {"--api-token API-TOKEN\tDefault API-TOKEN to use", "--api-token API-TOKEN\tDefault API-TOKEN to use"},
      {"--server-url value\tURL", "--server-url value\tURL"},
      {"--help, -h\tshow help", "--help, -h\tshow help"},
      // No long name first: no match, unchanged.
      {"-x <A>\tuse <A>", "-x <A>\tuse <A>"},
  };
  // The input line is printed on a mismatch, which tells the cases of the table apart.
  for (const Case& c : cases) EXPECT_EQ(replaceAngleBracketedPlaceholder(c.line), c.want) << c.line;
}

TEST(HelpTest, RendersFlagLines) {
  // The angle brackets are inside the back quotes, so they are part of the placeholder and survive
  // this step; removing them is left to the rewrite.
  Flag list{.Name = "measurement-uuid", .Aliases = {"m"}, .Kind = FlagKind::TextList, .Usage = "Measurement `<UUID>` to process"};
  EXPECT_EQ(RenderFlagLine(list), "--measurement-uuid <UUID>, -m <UUID>\tMeasurement <UUID> to process");
  Flag text{.Name = "server-url", .Usage = "URL", .EnvVar = "AGENT_CORVANE_SERVER_URL"};
  EXPECT_EQ(RenderFlagLine(text), "--server-url value\tURL [$AGENT_CORVANE_SERVER_URL]");
  // The text in parentheses comes from DefaultText, not from Default. A switch has no placeholder
  // after its name.
  Flag sw{.Name = "show", .Kind = FlagKind::Switch, .Usage = "Show", .Default = FlagValue(true), .DefaultText = "true"};
  EXPECT_EQ(RenderFlagLine(sw), "--show\tShow (default: true)");
}

TEST(HelpTest, CategoriesHiddenFlagsAndAlignment) {
  // The flag with a category is declared first, yet it must be printed last, behind the built-in
  // help switch. The hidden flag must not appear at all.
  Command c{
      .Name = "upload",
      .Usage = "Upload",
      .ArgsUsage = "<zip>...",
      .Flags = {Flag{.Name = "token", .Usage = "The `TOKEN`", .Category = "API Tokens:"},
                Flag{.Name = "dir", .Usage = "A `<dir>`"}, Flag{.Name = "secret", .Usage = "x", .Hidden = true}},
  };
  EXPECT_EQ(CommandHelp("vantrel upload", c),
            "NAME:\n"
            "    vantrel upload - Upload\n"
            "\n"
            "USAGE:\n"
            "   vantrel upload [<options>] <zip>...\n"
            "\n"
            "OPTIONS:\n"
            "   --dir <dir>  A dir\n"
            "   --help, -h   show help\n"
            "\n"
            "   API Tokens:\n"
            "\n"
            "   --token TOKEN  The TOKEN\n");
  // The command has no sub-commands, but this layout writes "<command>" regardless, because the
  // caller chooses the layout. Only the beginning is compared, as the options are covered above.
  EXPECT_THAT(SubcommandHelp("vantrel upload", c),
            ::testing::StartsWith("NAME:\n"
            "   vantrel upload - Upload\n"
            "\n"
            "USAGE:\n"
            "   vantrel upload [<options>] <command> <zip>...\n"));
}

}  // namespace
}  // namespace vantrel::internal::cli
