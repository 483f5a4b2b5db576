/*
 * Turns flag texts into typed values and supplies the value a flag has before one is given.
 * ParseFlagValue chooses a parser by kind, and Wrap lifts its typed result into a FlagValue or
 * passes the error on. List texts come back from it whole; SplitListValue is the separate step
 * that cuts them at commas.
 */
#include "internal/pkg/cli/flag.h"

#include <charconv>

#include "internal/pkg/cli/duration.h"

namespace vantrel::internal::cli {

std::vector<std::string> Flag::Names() const {
  std::vector<std::string> names{Name};
  names.insert(names.end(), Aliases.begin(), Aliases.end());
  return names;
}

// A declared default is returned as it stands, without a check against Kind.
FlagValue Flag::ZeroValue() const {
  if (Default) return *Default;
  switch (Kind) {
    case FlagKind::Text: return std::string();
    case FlagKind::TextList: return std::vector<std::string>();
    case FlagKind::Switch: return false;
    case FlagKind::Int64: return int64_t{0};
    case FlagKind::Uint64: return uint64_t{0};
    case FlagKind::Duration: return Duration(0);
  }
  return std::string();
}

namespace {

// Only these spellings count, so "tRUE", "yes" and an empty text are errors.
Result<bool> ParseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) return false;
  }
  return Fail(Error::New("must be true or false"));
}

template <class I>
Result<I> ParseInteger(std::string_view s, const char* what) {
  I v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Tested before the trailing text, so a number that is too large gets the range message even
  // when letters follow it.
  if (ec == std::errc::result_out_of_range) return Fail(Error::New("value out of range"));
  // from_chars stops at the first character it cannot use and still succeeds, so the end must be
  // compared or "12x" would read as 12.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return Fail(Error::New(what));
  return v;
}

template <class T>
Result<FlagValue> Wrap(Result<T> r) {
  if (!r) return Fail(r.error());
  return FlagValue(std::move(*r));
}

std::string_view TrimBlanks(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(kBlanks);
  // Without this return, substr would throw for a text of blanks only.
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

}  // namespace

Result<FlagValue> ParseFlagValue(FlagKind kind, std::string_view text) {
  switch (kind) {
    case FlagKind::Text:
    case FlagKind::TextList:
      return FlagValue(std::string(text));
    case FlagKind::Switch:
      return Wrap(ParseBool(text));
    case FlagKind::Int64: {
      // from_chars takes no leading '+'.
      std::string_view s = text;
      // "+5" loses its plus, but "+-5" keeps it and is then rejected instead of being read as -5.
      if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
      return Wrap(ParseInteger<int64_t>(s, "must be an integer"));
    }
    case FlagKind::Uint64: {
      std::string_view s = text;
      if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
      // This refuses "-0" as well.
      if (!s.empty() && s.front() == '-') return Fail(Error::New("must be a non-negative integer"));
      return Wrap(ParseInteger<uint64_t>(s, "must be a non-negative integer"));
    }
    case FlagKind::Duration:
      return Wrap(ParseDuration(text));
  }
  return Fail(Error::New("unknown flag kind"));
}

// Empty pieces are kept: "a, b," gives "a", "b" and "", and an empty text gives one empty piece.
std::vector<std::string> SplitListValue(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    pieces.emplace_back(TrimBlanks(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

}  // namespace vantrel::internal::cli
