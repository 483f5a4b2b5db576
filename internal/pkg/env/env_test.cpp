/*
 * Checks the trace switch against the real environment and the settings against a map that stands
 * in for it. The second test changes one map entry at a time and resolves again, so each expected
 * error has a single cause.
 */
#include "internal/pkg/env/env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace vantrel::env {
namespace {

TEST(EnvTest, TraceDbAcceptsOneYesTrueInAnyCase) {
  // "2" shows that a non-zero number is not enough, and " true" that surrounding space is not
  // trimmed.
  const std::pair<const char*, bool> cases[] = {
      {"1", true}, {"yes", true}, {"Yes", true}, {"TRUE", true}, {"true", true},
      {"on", false}, {"2", false}, {"", false}, {" true", false},
  };
  for (auto [value, on] : cases) {
    setenv("AGENT_TRACE_DB", value, 1);
    EXPECT_EQ(GetTraceDb(), on) << value;
  }
  // Covers the unset variable as distinct from the empty one, and leaves nothing behind for other
  // tests.
  unsetenv("AGENT_TRACE_DB");
  EXPECT_FALSE(GetTraceDb());
}

TEST(EnvTest, ResolveDirectoriesAndClock) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "env_resolve";
  std::filesystem::create_directories(dir);
  // A regular file gives a path that exists but is no directory.
  std::ofstream(dir / "file") << "x";
  std::map<std::string, std::string> vars = {
      {"AGENT_RUN_DIR", dir.string()}, {"AGENT_LIB_DIR", dir.string()}, {"AGENT_CONF_DIR", dir.string()},
      {"AGENT_CLOCK_ID", "clock_monotonic_raw"}};
  // Captures the map by reference, so edits to it take effect at the next Resolve.
  auto lookup = [&](const char* name) { return vars.count(name) ? vars[name] : std::string(); };

  Settings s = Resolve(lookup);
  EXPECT_FALSE(s.Err) << s.Err.Message();
  EXPECT_EQ(s.RunDir, dir.string());
  EXPECT_EQ(s.ClockId, "CLOCK_MONOTONIC_RAW");

  vars["AGENT_CONF_DIR"] = (dir / "file").string();
  EXPECT_EQ(Resolve(lookup).Err.Message(), "invalid 'AGENT_CONF_DIR=" + (dir / "file").string() + "': not a directory");
  vars["AGENT_CONF_DIR"] = dir.string();
  vars["AGENT_CLOCK_ID"] = "CLOCK_REALTIME";
  EXPECT_EQ(Resolve(lookup).Err.Message(), "invalid 'AGENT_CLOCK_ID': unknown");
  vars["AGENT_CLOCK_ID"] = "";
  EXPECT_EQ(Resolve(lookup).ClockId, "CLOCK_MONOTONIC");
  // The configuration directory and the clock are checked after this one. Both have to be valid
  // again by now, or their error would replace the one expected here.
  vars["AGENT_LIB_DIR"] = (dir / "missing").string();
  // Compares just the start of the message, because the rest is the system's own text.
  EXPECT_EQ(Resolve(lookup).Err.Message().rfind("invalid 'AGENT_LIB_DIR=" + (dir / "missing").string() + "': ", 0), 0u);

  // Empty variables fall back to the defaults.
  vars.clear();
  // Err is not checked, as the default directories need not exist on the test machine.
  Settings d = Resolve(lookup);
  EXPECT_EQ(d.RunDir, "/var/run/corvane");
  EXPECT_EQ(d.LibDir, "/var/lib/corvane");
  EXPECT_EQ(d.ConfDir, "/etc/corvane");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::env
