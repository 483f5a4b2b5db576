/*
 * Tests the level parser directly, then the whole flag through a command run whose value comes
 * from the environment.
 */
#include "internal/pkg/flag/log_flag.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "internal/pkg/cli/testing.h"

namespace vantrel::flag {
namespace {

TEST(LogFlagTest, ParsesLevelWords) {
  struct Case {
    const char* text;
    log::LogLevel want;
  };
  std::vector<Case> good = {
      {"t", log::LogLevel::Trace},     {"TRACE", log::LogLevel::Trace}, {"d", log::LogLevel::Debug},
      {"Inf", log::LogLevel::Info},    {"informat", log::LogLevel::Info}, {"information", log::LogLevel::Info},
      {"W", log::LogLevel::Warn},      {"warn", log::LogLevel::Warn},   {"e", log::LogLevel::Error},
      {"QUIET", log::LogLevel::Quiet},
  };
  for (const Case& c : good) {
    auto l = ParseLogLevel(c.text);
    ASSERT_TRUE(l) << c.text;
    EXPECT_EQ(*l, c.want) << c.text;
  }
  // "informational" runs past the end of its word, and "Quiet " shows that trailing space is not
  // trimmed.
  for (const char* bad : {"", "informational", "warn1", "x", "Quiet "}) {
    auto l = ParseLogLevel(bad);
    ASSERT_FALSE(l) << bad;
    // The message quotes the text as given, not the lower-cased copy, so the capital in "Quiet "
    // is kept.
    EXPECT_EQ(l.error().Message(), std::string("'") + bad + "' is unknown");
  }
}

TEST(LogFlagTest, CheckRunsOnEnvironmentValues) {
  ::setenv("AGENT_LOG", "warn1", 1);
  // The argument list is empty, so the rejected text can only have come from the variable.
  Error err = internal::cli::RunWithFlags({NewLogFlag(log::LogLevel::Quiet)}, {},
                                          [](const internal::cli::CommandContext&) { return Error{}; });
  EXPECT_EQ(err.Message(), "invalid 'log': 'warn1' is unknown");
  ::setenv("AGENT_LOG", "Debug", 1);
  // Starts at a level that is neither the flag's default nor the expected one, so Debug at the end
  // proves that the variable was read and the callback ran.
  log::LogLevel got = log::LogLevel::Info;
  EXPECT_FALSE(internal::cli::RunWithFlags({NewLogFlag(log::LogLevel::Quiet)}, {},
                                           [&](const internal::cli::CommandContext& c) {
                                             got = MustParseLog(c);
                                             return Error{};
                                           }));
  EXPECT_EQ(got, log::LogLevel::Debug);
  ::unsetenv("AGENT_LOG");
}

}  // namespace
}  // namespace vantrel::flag
