// The text forms the tool's messages use wherever a format says %v, %q or
// %+v: Go's default forms, reproduced exactly, in one place; and the escaped
// form of names shown on a terminal, which shares %q's escapes.
#pragma once

#include <string>
#include <string_view>

#include "platform/time.h"

namespace vantrel::go_text {

// %v of a duration: "1m2.5s", "1.25s", "350ms", "1.5µs", "42ns", "0s", "-3s",
// "2h0m0s".
std::string FormatDuration(Duration d);

// %v of a float64: the shortest digits that read back the same value, in
// exponent form when the decimal exponent is below -4 or at least 6 (the
// exponent signed and of at least two digits), else as a plain decimal:
// 2500000 -> "2.5e+06", 123456 -> "123456", 0.0001 -> "0.0001",
// 0.00001 -> "1e-05", 3 -> "3", -0 -> "-0", NaN -> "NaN", +Inf -> "+Inf".
std::string FormatFloat(double v);

// The shortest digits that read back the same value in one of the forms 'e'
// ("2.5e+06"), 'f' ("2500000") or 'g' (as FormatFloat above).
std::string FormatFloat(double v, char form);

// %q of a text: Go's strconv.Quote (double quotes, \a\b\f\n\r\t\v escapes,
// \xNN for invalid UTF-8 bytes, \uNNNN / \UNNNNNNNN for unprintable runes).
std::string Quote(std::string_view s);

// A name from outside input as it stands, but for what a terminal would act
// on: C0 controls, DEL, C1 controls and bytes that are no UTF-8 (a lone
// 0x9b starts a control sequence on some terminals) are escaped as Quote
// escapes them ("\x1b", "\n", "\u009b", "\xff"). A plain name is returned
// unchanged. For names of archive entries and export trees in log lines,
// errors and the table.
std::string EscapeControls(std::string_view s);

// Builds the %+v text of a record: "{Name:value Other:value}".
class PlusV {
 public:
  PlusV& Field(std::string_view name, std::string_view value_text);
  std::string Str() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
  bool first_ = true;
};

}  // namespace vantrel::go_text
