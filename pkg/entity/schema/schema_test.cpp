#include "pkg/entity/schema/schema.h"

#include <string>

#include <gtest/gtest.h>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/schema_registration.h"
#include "pkg/entity/sequence/sequence.h"

namespace vantrel::entity {
namespace {

TEST(RegistrationTest, CopiesDefaultsAndValidators) {
  RegisterSchemaValues();
  RegisterSchemaValues();  // once per process; a second call changes nothing
  EXPECT_FALSE(basetime::DefaultUploaded);
  EXPECT_FALSE(measurement::DefaultEnded || measurement::DefaultIDUploaded || measurement::DefaultEndedUploaded ||
               measurement::DefaultTagUploaded || measurement::DefaultCompletedUploaded);
  EXPECT_EQ(sequence::DefaultTotalDataPoints, 0u);
  EXPECT_EQ(sequence::DefaultExpectedFinalSequenceNumber, 0u);
  ASSERT_TRUE(measurement::DescriptionValidator);
  ASSERT_TRUE(measurement::TagValidator);
}

TEST(RegistrationTest, LengthValidatorsCountBytes) {
  RegisterSchemaValues();
  const std::string e_acute = "\xc3\xa9";  // two bytes, one character
  std::string multibyte_over;
  for (int i = 0; i < 32768; ++i) multibyte_over += e_acute;  // 32768 characters, 65536 bytes
  // Cutting at byte 65534 keeps 32767 whole two-byte characters, and the added "a" brings the text
  // to 65535 bytes, the longest length accepted.
  std::string multibyte_exact = multibyte_over.substr(0, 65534) + "a";
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"", true},
      {std::string(65535, 'a'), true},
      {std::string(65536, 'a'), false},
      {multibyte_over, false},
      {multibyte_exact, true},
  };
  // Both validators must give the same verdicts. multibyte_over has only 32768 characters, so a
  // check that counted characters instead of bytes would wrongly let it pass.
  for (const auto& validator : {measurement::DescriptionValidator, measurement::TagValidator}) {
    for (const Case& c : cases) {
      // An Error tests true when it holds a failure, so !err means the text was accepted.
      Error err = validator(c.text);
      EXPECT_EQ(!err, c.ok) << c.text.size();
      if (err) {
        EXPECT_EQ(err.Message(), "value is greater than the required length");
      }
    }
  }
}

TEST(SchemaTest, FieldsInColumnOrder) {
  auto names = [](const std::vector<schema::Field>& fields) {
    std::vector<std::string> out;
    for (const schema::Field& f : fields) out.emplace_back(f.Column());
    return out;
  };
  EXPECT_EQ(names(schema::BaseTime::Fields()), (std::vector<std::string>{"time", "type", "uploaded"}));
  EXPECT_EQ(names(schema::Sequence::Fields()),
            (std::vector<std::string>{"id", "total_data_points", "expected_final_sequence_number", "upload_method",
                                      "total_chunk_size", "total_chunk_count"}));
  const std::vector<schema::Field> m = schema::Measurement::Fields();
  // ASSERT ends the test on a wrong size, because the lines below index up to m[13].
  ASSERT_EQ(m.size(), 14u);
  // This field's column differs from its name, so it shows that Column() does not just return the
  // name.
  EXPECT_EQ(m[9].name, "name_and_description_uploaded");
  EXPECT_EQ(m[9].Column(), "base_time_type_uploaded");
  EXPECT_FALSE(m[9].default_value.has_value());
  EXPECT_TRUE(m[0].unique && m[0].immutable && m[1].immutable);
  EXPECT_EQ(m[5].size, 10);
  EXPECT_EQ(m[13].default_value, Value(std::string("VALID")));
  // Both base-time-type fields share one value list.
  EXPECT_EQ(m[5].enum_values.data(), schema::BaseTime::Fields()[1].enum_values.data());
  const std::vector<schema::Index> idx = schema::BaseTime::Indexes();
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_TRUE(idx[0].unique);
  EXPECT_EQ(idx[0].fields, std::vector<std::string>{"type"});
  EXPECT_EQ(idx[0].edges, std::vector<std::string>{"measurement"});
}

}  // namespace
}  // namespace vantrel::entity
