// The text forms the tool's messages use wherever a format says %v, %q or
// %+v: Go's default forms, reproduced exactly, in one place.
#pragma once

#include <string>
#include <string_view>

#include "platform/time.h"

namespace vantrel::gofmt {

// %v of a duration: "1m2.5s", "1.25s", "350ms", "1.5µs", "42ns", "0s", "-3s",
// "2h0m0s".
std::string FormatDuration(Duration d);

// %v of a float64: the shortest text that reads back the same value, with an
// exponent when it is below -4 or from 21 digits... exactly as Go prints it:
// 2500000 -> "2.5e+06", 0.0001 -> "0.0001", 0.00001 -> "1e-05", 3 -> "3",
// NaN -> "NaN", +Inf -> "+Inf".
std::string FormatFloat(double v);

// %q of a text: Go's strconv.Quote (double quotes, \a\b\f\n\r\t\v escapes,
// \xNN for invalid UTF-8 bytes, \uNNNN / \UNNNNNNNN for unprintable runes).
std::string Quote(std::string_view s);

// Builds the %+v text of a record: "{Name:value Other:value}".
class PlusV {
 public:
  PlusV& Field(std::string_view name, std::string_view value_text);
  std::string Str() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
  bool first_ = true;
};

}  // namespace vantrel::gofmt
