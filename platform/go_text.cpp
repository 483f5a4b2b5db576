#include "platform/go_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "platform/unicode.h"

namespace vantrel::go_text {

namespace {

// Appends `v` split at `prec` decimal places: the integer part, then the
// fraction without its trailing zeros (and without the dot when it is zero).
void AppendFixedPoint(std::string& out, uint64_t v, int prec) {
  uint64_t scale = 1;
  for (int i = 0; i < prec; ++i) scale *= 10;
  out += fmt::format("{}", v / scale);
  // Padding to prec digits keeps the leading zeros: 1000001 with prec 6 splits into 1 and 000001,
  // giving 1.000001.
  std::string frac = prec > 0 ? fmt::format("{:0{}}", v % scale, prec) : "";
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) {
    out += '.';
    out += frac;
  }
}

// The shortest digits that read back as `v` (finite, not zero) and the
// position of the decimal point relative to them: value = 0.DIGITS * 10^point.
struct Decimal {
  std::string digits;
  // Can be negative or exceed the digit count: 0.00001 has digits 1 and point -4, 2500000 has
  // digits 25 and point 7.
  int point = 0;
};

Decimal Shortest(double v) {
  char buf[64];
  // Without a precision argument to_chars gives the shortest digits that round-trip. The sign is
  // dropped here because the caller adds it.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  Decimal d;
  if (ec != std::errc()) return d;  // cannot happen for a finite double in 64 bytes
  std::string_view text(buf, static_cast<size_t>(end - buf));
  const size_t e = text.find('e');
  for (char ch : text.substr(0, e)) {
    if (ch != '.') d.digits += ch;
  }
  // Scientific form has its point after the first digit, 0.DIGITS before it, hence the + 1.
  d.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  return d;
}

std::string ExponentForm(const Decimal& d) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  const int exp = d.point - 1;
  out += fmt::format("e{}{:02}", exp < 0 ? '-' : '+', std::abs(exp));
  return out;
}

std::string PlainForm(const Decimal& d) {
  const int nd = static_cast<int>(d.digits.size());
  // 0.0001 has digits 1 and point -3, so three zeros go between the dot and the digit.
  if (d.point <= 0) return "0." + std::string(static_cast<size_t>(-d.point), '0') + d.digits;
  if (d.point >= nd) return d.digits + std::string(static_cast<size_t>(d.point - nd), '0');
  return d.digits.substr(0, static_cast<size_t>(d.point)) + "." + d.digits.substr(static_cast<size_t>(d.point));
}

void AppendHex(std::string& out, uint32_t v, int width) {
  out += fmt::format("{:0{}x}", v, width);
}

// Appends the escape of a rune that is not to be written as it is.
void AppendEscape(std::string& out, char32_t r) {
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    AppendHex(out, r, 4);
  } else {
    out += "\\U";
    AppendHex(out, r, 8);
  }
}

// Appends an invalid byte as \xNN.
void AppendBadByte(std::string& out, char b) {
  out += "\\x";
  AppendHex(out, static_cast<uint8_t>(b), 2);
}

// How a valid rune is written.
enum class RuneForm {
  kAsIs,         // its bytes
  kBackslashed,  // its bytes after a backslash
  kEscaped,      // AppendEscape's form
};

// Appends `s` rune by rune, each valid one in the form `form_of` gives it,
// each byte that is no UTF-8 as \xNN.
template <class FormOf>
void AppendRunes(std::string& out, std::string_view s, FormOf form_of) {
  while (!s.empty()) {
    const unicode::DecodedRune r = unicode::DecodeRune(s);
    const std::string_view bytes = s.substr(0, r.width);
    s.remove_prefix(r.width);
    if (!r.valid) {
      AppendBadByte(out, bytes[0]);
      continue;
    }
    switch (form_of(r.rune)) {
      case RuneForm::kBackslashed:
        out += '\\';
        [[fallthrough]];
      case RuneForm::kAsIs:
        out += bytes;
        break;
      case RuneForm::kEscaped:
        AppendEscape(out, r.rune);
        break;
    }
  }
}

}  // namespace

std::string FormatDuration(Duration d) {
  const int64_t n = d.count();
  if (n == 0) return "0s";
  // Negating as unsigned is well defined even for the smallest int64_t, whose magnitude 2^63 does
  // not fit the signed type.
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string out = n < 0 ? "-" : "";
  if (u < 1'000) {
    out += fmt::format("{}ns", u);
  } else if (u < 1'000'000) {
    AppendFixedPoint(out, u, 3);
    out += "µs";
  } else if (u < 1'000'000'000) {
    AppendFixedPoint(out, u, 6);
    out += "ms";
  } else {
    const uint64_t total_seconds = u / 1'000'000'000;
    const uint64_t minutes = total_seconds / 60;
    const uint64_t hours = minutes / 60;
    if (hours > 0) out += fmt::format("{}h", hours);
    // Tests the total minutes, not the remainder, so whole hours still show them: two hours print
    // as 2h0m0s.
    if (minutes > 0) out += fmt::format("{}m", minutes % 60);
    // For 62.5 seconds this passes 2500000000, which prints as 2.5 after the 1m.
    AppendFixedPoint(out, (total_seconds % 60) * 1'000'000'000 + u % 1'000'000'000, 9);
    out += 's';
  }
  return out;
}

std::string FormatFloat(double v) { return FormatFloat(v, 'g'); }

std::string FormatFloat(double v, char form) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // signbit also sees the sign of -0.0, which a comparison with zero would miss.
  const std::string sign = std::signbit(v) ? "-" : "";
  if (v == 0) return sign + (form == 'e' ? "0e+00" : "0");
  const Decimal d = Shortest(v);
  if (form == 'e') return sign + ExponentForm(d);
  if (form == 'f') return sign + PlainForm(d);
  // 999999 has point 6, so exponent 5, and stays plain; 1000000 has exponent 6 and switches form.
  const int exp = d.point - 1;
  return sign + (exp < -4 || exp >= 6 ? ExponentForm(d) : PlainForm(d));
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  AppendRunes(out, s, [](char32_t r) {
    if (r == '"' || r == '\\') return RuneForm::kBackslashed;
    return unicode::IsPrint(r) ? RuneForm::kAsIs : RuneForm::kEscaped;
  });
  out += '"';
  return out;
}

std::string EscapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendRunes(out, s, [](char32_t r) {
    const bool control = r < 0x20 || (r >= 0x7F && r <= 0x9F);
    return control ? RuneForm::kEscaped : RuneForm::kAsIs;
  });
  return out;
}

// The closing brace comes only from Str, so more fields can follow a call to it. The value goes in
// as given, without quoting.
PlusV& PlusV::Field(std::string_view name, std::string_view value_text) {
  if (!first_) text_ += ' ';
  first_ = false;
  text_ += name;
  text_ += ':';
  text_ += value_text;
  return *this;
}

}  // namespace vantrel::go_text
