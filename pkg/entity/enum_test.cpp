/*
 * Runs texts through the enum validators of three entity packages, then compares the text form of
 * enum values with the texts they were built from. Check gives validators of different enum types
 * one string-taking signature, so a single table and loop can cover them all. The expected
 * messages are spelled out whole, which fixes the package prefix, the field name and the quoting.
 */
#include "pkg/entity/enum.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/sequence/sequence.h"

namespace vantrel::entity {
namespace {

// E is deduced from the validator's parameter, so a row names just the function. The closure
// builds an E from the raw text without testing it, which is how values outside the set reach the
// validator.
template <class E>
std::function<Error(const std::string&)> Check(Error (*validator)(const E&)) {
  return [validator](const std::string& v) { return validator(E{v}); };
}

// Matching is exact in case and spacing: "GPS" passes while "gps", "Gps" and "GPS " fail. The
// empty text fails as well, even for collection_state, whose column may be NULL.
TEST(EnumTest, ValidatorsAcceptExactlyTheirSet) {
  struct Case {
    std::function<Error(const std::string&)> validator;
    std::string value;
    std::string error;  // empty: accepted
  } cases[] = {
      {Check(&basetime::TypeValidator), "GPS", ""},
      {Check(&basetime::TypeValidator), "PERIPHERAL_RTC", ""},
      {Check(&basetime::TypeValidator), "gps", "basetime: invalid enum value for type field: \"gps\""},
      {Check(&basetime::TypeValidator), "Gps", "basetime: invalid enum value for type field: \"Gps\""},
      {Check(&basetime::TypeValidator), "GPS ", "basetime: invalid enum value for type field: \"GPS \""},
      {Check(&basetime::TypeValidator), "", "basetime: invalid enum value for type field: \"\""},
      {Check(&measurement::BaseTimeTypeValidator), "MANUAL", ""},
      {Check(&measurement::BaseTimeTypeValidator), "ntp",
       "measurement: invalid enum value for base_time_type field: \"ntp\""},
      {Check(&measurement::CollectionStateValidator), "COLLECTING", ""},
      {Check(&measurement::CollectionStateValidator), "",
       "measurement: invalid enum value for collection_state field: \"\""},
      {Check(&measurement::ValidationValidator), "BROKEN", ""},
      {Check(&measurement::ValidationValidator), "valid",
       "measurement: invalid enum value for validation field: \"valid\""},
      {Check(&sequence::UploadMethodValidator), "Export", ""},
      {Check(&sequence::UploadMethodValidator), "AUTO",
       "sequence: invalid enum value for upload_method field: \"AUTO\""},
      // The value is quoted as %q does.
      {Check(&sequence::UploadMethodValidator), "a\"b\n",
       "sequence: invalid enum value for upload_method field: \"a\\\"b\\n\""},
  };
  for (const Case& c : cases) {
    Error err = c.validator(c.value);
    // An accepted value gives an error that tests false, and it is compared as the empty text.
    EXPECT_EQ(err ? err.Message() : "", c.error) << c.value;
  }
}

// String and fmt give the bare value, without the quotes that validator messages put around it.
TEST(EnumTest, TextFormIsTheValue) {
  EXPECT_EQ(measurement::Validation{"TRASHED"}.String(), "TRASHED");
  EXPECT_EQ(fmt::format("{}", sequence::UploadMethod{"Hold"}), "Hold");
  EXPECT_EQ(measurement::DefaultValidation.String(), "VALID");
  EXPECT_EQ(sequence::DefaultUploadMethod.String(), "Auto");
}

}  // namespace
}  // namespace vantrel::entity
