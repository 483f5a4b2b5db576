// A server's API version as it reports it, and the comparison the client
// applies to it (the 2.5.0 minimum, the 2.9.0 stream upload).
//
//   corvane::Version v{"2.9.1"};
//   if (!v.IsValid() || v.LessThan("2.5.0")) ... unsupported ...
#pragma once

#include <string>
#include <string_view>

namespace vantrel::corvane {

class Version {
 public:
  Version() = default;
  explicit Version(std::string text) : text_(std::move(text)) {}

  const std::string& String() const { return text_; }

  // Every leading "v" removed and one put in front, the result is a semantic
  // version ("v2", "v2.5" count as v2.0.0 and v2.5.0); a number with a
  // leading zero is invalid.
  bool IsValid() const;
  // By semantic-version precedence (build metadata ignored, an invalid
  // version below every valid one); a prerelease that ends the text is
  // dropped first, so "2.9.0-beta" is not below "2.9.0" but "2.9.0-beta+x" is.
  bool LessThan(std::string_view other) const;

 private:
  std::string text_;
};

}  // namespace vantrel::corvane
