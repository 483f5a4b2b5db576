/*
 * Checks how a MeasurementMarker picks one of its two variants from JSON, how it writes the held
 * one back, and how a bad marker affects the Measurement around it. The first test runs a table of
 * texts through UnmarshalJSON; the second covers writing, null receivers and nested markers. An
 * Error that converts to true means failure throughout.
 */
#include "pkg/openapi/corvane/model_measurement_marker.h"

#include <gtest/gtest.h>

#include "pkg/openapi/corvane/model_codec.h"
#include "pkg/openapi/corvane/model_measurement.h"

namespace vantrel::openapi {
namespace {

constexpr const char* kMoreThanOne = "data matches more than one schema in oneOf(MeasurementMarker)";
constexpr const char* kNone = "data failed to match schemas in oneOf(MeasurementMarker)";

// The "type" text has no say: the first two rows name the opposite type, and the detail keys still
// decide. With no detail key to tell them apart both variants match, which is an error, as is a
// key that neither knows.
TEST(MeasurementMarkerTest, DetailDecidesTheVariant) {
  struct Case {
    const char* json;
    const char* want;  // "point", "range" or the error text
  } cases[] = {
      {R"({"uuid":"m","type":"range","detail":{"occurred_elapsed_time":5}})", "point"},
      {R"({"uuid":"m","type":"point","detail":{"start_elapsed_time":1,"end_elapsed_time":2}})", "range"},
      {R"({"detail":{"end_elapsed_time":2},"tag":{"any":{"nested":[1]}}})", "range"},
      {R"({"uuid":"m","detail":{}})", kMoreThanOne},
      {R"({"uuid":"m"})", kMoreThanOne},
      {R"({"uuid":"m","detail":null})", kMoreThanOne},
      {"null", kMoreThanOne},
      {R"({"uuid":"m","color":"red","detail":{"occurred_elapsed_time":5}})", kNone},
      {R"({"detail":{"occurred_elapsed_time":5,"start_elapsed_time":1}})", kNone},
      {R"({"detail":{"occurred_elapsed_time":"5"}})", kNone},
      {R"({"tag":[1]})", kNone},
      {"7", kNone},
  };
  for (const auto& c : cases) {
    MeasurementMarker m;
    Error err = m.UnmarshalJSON(c.json);
    std::string got = err                        ? err.Message()
                      : m.MeasurementMarkerPoint ? "point"
                      : m.MeasurementMarkerRange ? "range"
                                                 : "neither";
    EXPECT_EQ(got, c.want) << c.json;
    // A failed read must leave no variant held, even when both had matched.
    if (err) {
      EXPECT_EQ(m.GetActualInstance(), nullptr) << c.json;
    }
  }
}

TEST(MeasurementMarkerTest, WritesTheHeldVariantAndFailsTheMeasurement) {
  MeasurementMarker m;
  ASSERT_FALSE(m.UnmarshalJSON(R"({"uuid":"m","detail":{"start_elapsed_time":1}})"));
  ASSERT_NE(m.GetActualInstance(), nullptr);
  EXPECT_EQ(m.GetActualInstance()->TypeName(), "MeasurementMarkerRange");
  // Empty members are still written, with keys in alphabetical order, but the unset
  // end_elapsed_time is left out of the detail.
  EXPECT_EQ(*m.MarshalJSON(),
            R"({"created_at":"","created_by":"","description":"","detail":{"start_elapsed_time":1},"name":"",)"
            R"("tag":null,"type":"","updated_at":"","updated_by":"","uuid":"m"})");
  EXPECT_EQ(*MeasurementMarker().MarshalJSON(), "");
  EXPECT_EQ(MeasurementMarker::GetActualInstance(nullptr), nullptr);
  EXPECT_EQ(MeasurementMarkerPoint::GetTagOk(nullptr), (std::pair{nlohmann::json::object(), false}));

  // One marker without a unique match fails the read of the whole measurement.
  for (const char* markers : {R"([null])", R"([{"detail":{}}])", R"([{"detail":{"x":1}}])"}) {
    Measurement meas;
    auto json = codec::Parse(std::string(R"({"uuid":"u","markers":)") + markers + "}");
    ASSERT_TRUE(json);
    EXPECT_TRUE(meas.FromJson(*json, ReadMode{})) << markers;
  }
}

}  // namespace
}  // namespace vantrel::openapi
