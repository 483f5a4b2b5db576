/*
 * Matches stored text against a fixed table of types, with a second entry point that rewords the
 * failure.
 */
#include "pkg/model/schema/base_time_type.h"

#include <array>
#include <string>

namespace vantrel::schema {

namespace {
// The undefined constant is left out, so its own text is refused.
constexpr std::array<BaseTimeType::Constant, 5> kBaseTimeTypes = {
    kBaseTimeTypePeripheralRtc, kBaseTimeTypeEdgeRtc, kBaseTimeTypeNtp, kBaseTimeTypeGps,
    kBaseTimeTypeManual};
}  // namespace

Result<BaseTimeType> ParseBaseTimeType(std::string_view text) {
  for (const auto& t : kBaseTimeTypes) {
    if (t.text == text) return BaseTimeType(t);
  }
  return Fail(Errorf("invalid base time type: {}", text));
}

Result<BaseTimeType> MustParseBaseTimeType(std::string_view text) {
  auto parsed = ParseBaseTimeType(text);
  if (parsed) return parsed;
  std::string msg = parsed.error().Message();
  // Replaces the first match only, the message's own opening word, and leaves the quoted text
  // alone.
  if (auto pos = msg.find("invalid"); pos != std::string::npos) msg.replace(pos, 7, "unexpected");
  return Fail(Error::Wrap(parsed.error(), std::move(msg)));
}

}  // namespace vantrel::schema
