/*
 * Pins down which level words reach standard output, how a log line is laid out, and how the text
 * and name helpers shape its parts. Tests of the process-wide functions set the shared
 * CurrentLevel through a guard, capture standard output and split it into lines. The prefix test
 * gives a logger an in-memory writer instead, so it sees single writes. The remaining tests
 * compare return values and touch no shared state.
 */
#include "pkg/log/log.h"

#include <cstdlib>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::log {
namespace {

// The loggers decide on colour once, at their first line: keep it off so
// the captured lines are plain even when the tests run on a terminal.
const bool kNoColour = (setenv("NO_COLOR", "1", 1), true);

class LevelGuard {
 public:
  // The initialiser list runs before the body, so the old level is read before the new one
  // replaces it.
  explicit LevelGuard(LogLevel l) : saved_(CurrentLevel.load()) { CurrentLevel = l; }
  // Restoring in the destructor also covers a failed ASSERT, which returns from the test early and
  // would otherwise leave the level changed for later tests.
  ~LevelGuard() { CurrentLevel = saved_; }

 private:
  LogLevel saved_;
};

// Splits at line ends and drops them: "a\nb\n" and "a\nb" both give two entries, and empty text
// gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string WrittenAt(LogLevel current) {
  LevelGuard guard(current);
  testing::internal::CaptureStdout();
  T("t");
  D("d");
  I("i");
  W("w");
  // The captured text is taken before the guard goes out of scope, so all four calls ran at the
  // requested level.
  return testing::internal::GetCapturedStdout();
}

TEST(LogTest, LevelGatesWhatIsWritten) {
  ASSERT_TRUE(kNoColour);
  struct Case {
    LogLevel current;
    std::vector<std::string> words;
  };
  // The four calls go no higher than WARN, so the Error and Quiet rows expect no line at all.
  const Case cases[] = {
      {LogLevel::Trace, {"TRACE", "DEBUG", "INFO", "WARN"}},
      {LogLevel::Debug, {"DEBUG", "INFO", "WARN"}},
      {LogLevel::Info, {"INFO", "WARN"}},
      {LogLevel::Warn, {"WARN"}},
      {LogLevel::Error, {}},
      {LogLevel::Quiet, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines(WrittenAt(c.current));
    // Stops the test on a count mismatch, because the loop below indexes words by line number.
    ASSERT_EQ(lines.size(), c.words.size()) << String(c.current);
    for (size_t i = 0; i < lines.size(); ++i) {
      // The blank before and the " [" after tie the word to the level column, so the same word
      // inside a message could not match.
      EXPECT_THAT(lines[i], testing::HasSubstr(" " + c.words[i] + " [")) << String(c.current);
    }
  }
}

TEST(LogTest, LineHasTimeLevelProgramAndMessage) {
  LevelGuard guard(LogLevel::Info);
  testing::internal::CaptureStdout();
  // Only 3 and 4 are adjacent non-texts, so only they get a blank; true stands beside the text "x"
  // and gives "truex".
  I("Detected ", 3, 4, " chunks ", true, "x");
  // This message brings its line end; a second one would add an empty line and break the count of
  // 3 below.
  I("ends with its own line end\n");
  I();
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 3u) << out;
  // Group 1 captures the message. The program name is spelled out, so the pattern depends on the
  // name the test runs under.
  std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ INFO \[vantrel_foundations_test\]: (.*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, line)) << lines[0];
  EXPECT_EQ(m[1], "Detected 3 4 chunks truex");
  ASSERT_TRUE(std::regex_match(lines[1], m, line)) << lines[1];
  EXPECT_EQ(m[1], "ends with its own line end");
  ASSERT_TRUE(std::regex_match(lines[2], m, line)) << lines[2];
  EXPECT_EQ(m[1], "");
  EXPECT_EQ(out.find("\x1b"), std::string::npos);
}

TEST(LogTest, SprintPutsBlanksOnlyBetweenNonTexts) {
  // Blanks fall only between 1 and 2 and between true and false; each other pair has a text on at
  // least one side.
  EXPECT_EQ(Sprint("a", 1, 2, "b", 3, std::string("c"), true, false), "a1 2b3ctrue false");
  // An error value counts as non-text, hence the blank before 7.
  EXPECT_EQ(Sprint(Error::New("boom"), 7), "boom 7");
  EXPECT_EQ(Sprint(), "");
}

// Records every write it is given, so a test can see each one is whole.
class RecordingWriter final : public Writer {
 public:
  WriteResult Write(std::string_view bytes) override {
    std::lock_guard lock(mu);
    // The bytes are copied because PrefixWriter passes a view of a local string that is gone once
    // its Write returns.
    writes.emplace_back(bytes);
    return {bytes.size(), {}};
  }
  std::mutex mu;
  std::vector<std::string> writes;
};

TEST(LogTest, ColouredPrefixWrapsLevelAndName) {
  auto out = std::make_shared<RecordingWriter>();
  auto logger = NewLogger(out, LevelText(LogLevel::Warn, true), NameText("C:/tools/vantrel.exe", true));
  logger->Print("careful");
  // One recorded write shows that prefix, message and added line end went out together.
  ASSERT_EQ(out->writes.size(), 1u);
  // The blank before the bracket sits inside the second colour span, since the name text carries
  // its own leading blank.
  std::regex line(
      "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \x1b\\[33mWARN\x1b\\[0m\x1b\\[90m \\[vantrel.exe\\]\x1b\\[0m: "
      "careful\n$");
  EXPECT_TRUE(std::regex_match(out->writes[0], line)) << out->writes[0];
  EXPECT_EQ(LevelText(LogLevel::Trace, false), "TRACE");
  EXPECT_EQ(NameText("/usr/bin/vantrel", false), " [vantrel]");
}

TEST(LogTest, ColourDecision) {
  struct Case {
    const char* no_color;
    const char* term;
    bool tty;
    bool disabled;
  };
  // An empty no_color counts like an unset one, and an unset term does not disable colour; "dumb"
  // or output that is no terminal does.
  const Case cases[] = {
      {nullptr, "xterm", true, false}, {"", "xterm", true, false},  {"1", "xterm", true, true},
      {nullptr, "dumb", true, true},   {nullptr, nullptr, true, false}, {nullptr, "xterm", false, true},
  };
  for (const Case& c : cases) {
    // Null texts are replaced before streaming, as sending a null char pointer to a stream is
    // undefined.
    EXPECT_EQ(ColourDisabled(c.no_color, c.term, c.tty), c.disabled)
        << (c.no_color ? c.no_color : "(unset)") << " " << (c.term ? c.term : "(unset)") << " " << c.tty;
  }
}

TEST(LogTest, LinesOfAllLevelsStayWholeUnderConcurrency) {
  LevelGuard guard(LogLevel::Trace);
  testing::internal::CaptureStdout();
  const std::string payload(3000, 'x');
  {
    // The inner block ends the jthreads' lives, which joins them, before the capture is read. The
    // thread number is copied into each lambda because the loop changes it.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          if (t % 2) {
            W("w", t, payload);
          } else {
            T("t", t, payload);
          }
        }
      });
    }
  }
  std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
  // 8 threads with 200 lines each make 1600.
  ASSERT_EQ(lines.size(), 1600u);
  // The thread number has a text on both sides, so no blanks appear: "w", 3 and the payload give
  // "w3xxx...". A line cut into by another fails the match.
  std::regex line(R"(^\S+ (WARN|TRACE) \[vantrel_foundations_test\]: [wt]\dx{3000}$)");
  for (const std::string& l : lines) ASSERT_TRUE(std::regex_match(l, line)) << l.substr(0, 120);
}

TEST(LogTest, AbbreviateCountsBytes) {
  const std::string s64(64, 'a');
  EXPECT_EQ(AbbreviateString(s64, 64), s64);
  // 65 bytes exceed 64, so 61 are kept and three dots fill the limit exactly.
  EXPECT_EQ(AbbreviateString(s64 + "b", 64), std::string(61, 'a') + "...");
  // "é" is two bytes: the cut may split it, as it counts bytes.
  EXPECT_EQ(AbbreviateString("ééé", 5), "\xc3\xa9...");
  // One byte is kept here, the first half of the two-byte character.
  EXPECT_EQ(AbbreviateString("ééé", 4), "\xc3...");
  EXPECT_EQ(AbbreviateString("éé", 4), "éé");
  EXPECT_EQ(AbbreviateString(1234567, 6), "123...");
}

TEST(LogTest, WordsAndBaseName) {
  EXPECT_EQ(String(LogLevel::Quiet), "quiet");
  EXPECT_EQ(UpperString(LogLevel::Quiet), "QUIET");
  EXPECT_EQ(String(LogLevel::Trace), "trace");
  EXPECT_EQ(UpperString(LogLevel::Error), "ERROR");
  EXPECT_EQ(BaseName("/opt/bin/vantrel"), "vantrel");
  EXPECT_EQ(BaseName("vantrel"), "vantrel");
  // A trailing slash is dropped before the last element is taken, a lone slash stays, and an empty
  // path gives ".".
  EXPECT_EQ(BaseName("dir/"), "dir");
  EXPECT_EQ(BaseName("/"), "/");
  EXPECT_EQ(BaseName(""), ".");
}

}  // namespace
}  // namespace vantrel::log
