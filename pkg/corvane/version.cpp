#include "pkg/corvane/version.h"

#include <optional>
#include <vector>

namespace vantrel::corvane {
namespace {

// A parsed semantic version; the numbers stay texts so that any length
// compares correctly (by length, then digit by digit).
struct Semver {
  std::string major, minor, patch;
  std::vector<std::string> prerelease;  // identifiers; empty: none
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A number without leading zeros at the start of `s`; consumed from `s`.
std::optional<std::string> TakeNumber(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && IsDigit(s[n])) ++n;
  if (n == 0 || (n > 1 && s[0] == '0')) return std::nullopt;
  std::string out(s.substr(0, n));
  s.remove_prefix(n);
  return out;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; numeric identifiers
// without leading zeros when `numeric_rule`.
std::optional<std::vector<std::string>> SplitIdentifiers(std::string_view s, bool numeric_rule) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return std::nullopt;
    for (char c : id) {
      if (!IsIdentChar(c)) return std::nullopt;
    }
    if (numeric_rule && AllDigits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Reads "vMAJOR[.MINOR[.PATCH[-PRERELEASE][+BUILD]]]"; the short forms take
// no prerelease or build.
std::optional<Semver> Parse(std::string_view v) {
  if (v.empty() || v[0] != 'v') return std::nullopt;
  v.remove_prefix(1);
  Semver p;
  auto major = TakeNumber(v);
  if (!major) return std::nullopt;
  p.major = *major;
  p.minor = p.patch = "0";
  if (v.empty()) return p;
  if (v[0] != '.') return std::nullopt;
  v.remove_prefix(1);
  auto minor = TakeNumber(v);
  if (!minor) return std::nullopt;
  p.minor = *minor;
  if (v.empty()) return p;
  if (v[0] != '.') return std::nullopt;
  v.remove_prefix(1);
  auto patch = TakeNumber(v);
  if (!patch) return std::nullopt;
  p.patch = *patch;
  if (!v.empty() && v[0] == '-') {
    size_t end = v.find('+');
    auto ids = SplitIdentifiers(v.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1), true);
    if (!ids) return std::nullopt;
    p.prerelease = std::move(*ids);
    v.remove_prefix(end == std::string_view::npos ? v.size() : end);
  }
  if (!v.empty() && v[0] == '+') {
    if (!SplitIdentifiers(v.substr(1), false)) return std::nullopt;
    v = {};
  }
  if (!v.empty()) return std::nullopt;
  return p;
}

int CompareNumber(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int ComparePrerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A version without prerelease ranks above one with.
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return 0;
    return a.empty() ? 1 : -1;
  }
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = AllDigits(a[i]), bn = AllDigits(b[i]);
    int c;
    if (an && bn) {
      c = CompareNumber(a[i], b[i]);
    } else if (an != bn) {
      c = an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else {
      c = a[i] < b[i] ? -1 : (a[i] == b[i] ? 0 : 1);
    }
    if (c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Invalid versions rank below every valid one and equal each other.
int Compare(const std::optional<Semver>& a, const std::optional<Semver>& b) {
  if (!a || !b) {
    if (!a && !b) return 0;
    return a ? 1 : -1;
  }
  if (int c = CompareNumber(a->major, b->major)) return c;
  if (int c = CompareNumber(a->minor, b->minor)) return c;
  if (int c = CompareNumber(a->patch, b->patch)) return c;
  return ComparePrerelease(a->prerelease, b->prerelease);
}

std::string Normalize(std::string_view text) {
  while (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  return "v" + std::string(text);
}

// The prerelease part is dropped when it ends the text (no build metadata
// after it): the server's release candidates count as their release.
std::optional<Semver> ForComparison(std::string_view text) {
  std::optional<Semver> p = Parse(Normalize(text));
  if (p && !p->prerelease.empty() && Normalize(text).find('+') == std::string::npos) p->prerelease.clear();
  return p;
}

}  // namespace

bool Version::IsValid() const { return Parse(Normalize(text_)).has_value(); }

bool Version::LessThan(std::string_view other) const {
  return Compare(ForComparison(text_), ForComparison(other)) < 0;
}

}  // namespace vantrel::corvane
