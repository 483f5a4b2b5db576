/*
 * Checks the model codec through real models, in both directions. The write tests build records,
 * marshal them and compare the JSON text, with the weight on presence: unset, null, zero and empty
 * have to stay distinct. The read tests run text through Parse and FromJson, then look at the
 * members or at a part of the error message. Error converts to true on failure, so ASSERT_FALSE
 * around a read means that it succeeded.
 */
#include "pkg/openapi/corvane/model_codec.h"

#include <gtest/gtest.h>

#include "pkg/openapi/corvane/model_create_meas_base_time.h"
#include "pkg/openapi/corvane/model_edge.h"
#include "pkg/openapi/corvane/model_meas_base_time.h"
#include "pkg/openapi/corvane/model_meas_create.h"
#include "pkg/openapi/corvane/model_measurement.h"
#include "pkg/openapi/corvane/model_measurement_sequence_group_replace.h"
#include "pkg/openapi/corvane/model_measurement_sequence_groups.h"
#include "pkg/openapi/corvane/model_replace_meas.h"
#include "pkg/openapi/corvane/model_trashed_measurements.h"
#include "pkg/openapi/corvane/model_user.h"

namespace vantrel::openapi {
namespace {

// 2024-05-06T00:00:00Z shown at +09:00, with half a second.
Time NineOClock() { return Time::FromUnix(1714953600, 500000000).In(9 * 3600); }

// Goes the way of a JSON reply with the default ReadMode: unknown keys are skipped and strings are
// not converted to numbers or truth values.
template <class M>
Error Read(std::string_view text, M& m) {
  auto json = codec::Parse(text);
  if (!json) return json.error();
  return m.FromJson(*json, ReadMode{});
}

// A failed write becomes text too, so a comparison that fails shows the error message instead of
// reading an empty Result.
std::string Text(const Result<std::string>& r) { return r ? *r : "error: " + r.error().Message(); }

TEST(ModelWriteTest, MeasCreateKeysInByteOrderOptionalOnlyWhenSet) {
  MeasCreate m = NewMeasCreate(NineOClock(), kMeasurementBaseTimeTypeEdgeRtc, "e-1", false);
  EXPECT_EQ(
      Text(m.MarshalJSON()),
      R"({"basetime":"2024-05-06T09:00:00.5+09:00","basetime_type":"edge_rtc","edge_uuid":"e-1","protected":false})");

  m.SetName("a<b>&c");
  m.SetDescription("");
  m.SetBasetimePriority(20);
  m.SetBasetimeName("edge_rtc");
  m.SetBasetimeElapsedTime(0);
  EXPECT_EQ(Text(m.MarshalJSON()),
            R"({"basetime":"2024-05-06T09:00:00.5+09:00","basetime_elapsed_time":0,"basetime_name":"edge_rtc",)"
            R"("basetime_priority":20,"basetime_type":"edge_rtc","description":"","edge_uuid":"e-1",)"
            R"("name":"a\u003cb\u003e\u0026c","protected":false})");
}

TEST(ModelWriteTest, PresenceDecidesWhatIsWritten) {
  struct Case {
    const char* name;
    Result<std::string> got;
    std::string want;
  };
  MeasurementSequenceGroupReplace zero;
  zero.SetFinalSequenceNumber(0);
  // The two lists differ in presence alone: no_list has never been set and is written as null,
  // while SetItems({}) stores an empty vector, written as [].
  MeasurementSequenceGroups no_list;
  MeasurementSequenceGroups empty_list;
  empty_list.SetItems({});
  // Converted to UTC, the same instant is written with Z in place of +09:00, and the date and hour
  // shift back by nine hours.
  CreateMeasBaseTime bt = NewCreateMeasBaseTime(NineOClock().UTC(), 30, "ntp", 0);
  Case cases[] = {
      {"empty replace", ReplaceMeas().MarshalJSON(), "{}"},
      {"unset count", MeasurementSequenceGroupReplace().MarshalJSON(), "{}"},
      {"count set to 0", zero.MarshalJSON(), R"({"final_sequence_number":0})"},
      {"required list without list", no_list.MarshalJSON(), R"({"items":null,"page":{"total_count":0}})"},
      {"required list empty", empty_list.MarshalJSON(), R"({"items":[],"page":{"total_count":0}})"},
      {"base time in UTC", bt.MarshalJSON(),
       R"({"basetime":"2024-05-06T00:00:00.5Z","elapsed_time":0,"name":"ntp","priority":30})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.got), c.want) << c.name;
}

TEST(ModelWriteTest, NestedRecordsSingleFloatsAndFreeObjects) {
  Measurement m;
  // Widened to double, 0.3f is about 0.3000000119. Expecting 0.3 below makes sure the writer uses
  // the shortest text that fits a float.
  m.Sequences.SetReceivedChunksRatio(0.3f);
  m.SetProcessedRatio(1e-7f);
  MeasurementMarker marker;
  MeasurementMarkerPoint point;
  // The keys go in as z, a and come out as a, z, because the JSON library keeps object keys
  // sorted. The "<" shows that escaping reaches into free objects.
  point.SetTag(nlohmann::json::parse(R"({"z":[1,2.5,null],"a":"<"})"));
  marker.MeasurementMarkerPoint = point;
  m.SetMarkers({marker});
  // A Measurement writes many members, so the checks look for fragments instead of comparing the
  // whole text.
  auto text = m.MarshalJSON();
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_NE(text->find(R"("sequences":{"received_chunks_ratio":0.3})"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("processed_ratio":1e-7,)"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("tag":{"a":"\u003c","z":[1,2.5,null]})"), std::string::npos) << *text;
  // created_at was never set, and being required it is written all the same, as the zero time in
  // year 1.
  EXPECT_NE(text->find(R"("created_at":"0001-01-01T00:00:00Z")"), std::string::npos) << *text;

  // A marker that holds no variant cannot be written inside a list.
  m.SetMarkers({MeasurementMarker()});
  // ToValue cannot return an error. For a marker without a variant it hands on an empty text with
  // the type name, and the failure comes out when the whole record is encoded.
  auto failed = m.MarshalJSON();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message().find("MeasurementMarker"), std::string::npos);
}

TEST(ModelReadTest, AbsentNullAndPresentMembers) {
  // The three items cover a missing key, a null and a real 0; only the last makes the member
  // present. The null page and the unknown keys must not fail the read.
  MeasurementSequenceGroups groups;
  ASSERT_FALSE(Read(R"({"items":[{"uuid":"a"},{"uuid":"b","final_sequence_number":null},)"
                    R"({"uuid":"c","final_sequence_number":0,"unknown":{"x":[1]}}],"page":null,"extra":1})",
                    groups));
  ASSERT_EQ(groups.GetItems().size(), 3u);
  EXPECT_FALSE(groups.GetItems()[0].HasFinalSequenceNumber());
  EXPECT_FALSE(groups.GetItems()[1].HasFinalSequenceNumber());
  EXPECT_TRUE(groups.GetItems()[2].HasFinalSequenceNumber());
  EXPECT_EQ(groups.GetItems()[2].GetFinalSequenceNumber(), 0);
  EXPECT_EQ(groups.GetItems()[2].GetUuid(), "c");

  // An absent reply answers as empty.
  EXPECT_TRUE(MeasurementSequenceGroups::GetItems(nullptr).empty());
  EXPECT_FALSE(MeasurementSequenceGroups::GetItemsOk(nullptr).second);
  EXPECT_FALSE(MeasurementSequenceGroup::HasFinalSequenceNumber(nullptr));

  Measurement with_markers, without_markers;
  // An empty array still makes the optional list present, unlike a missing key.
  ASSERT_FALSE(Read(R"({"markers":[],"basetime_type":"volatile","name":null})", with_markers));
  ASSERT_FALSE(Read(R"({"basetime_type":"gps"})", without_markers));
  EXPECT_TRUE(with_markers.HasMarkers());
  EXPECT_TRUE(with_markers.GetMarkers().empty());
  EXPECT_FALSE(without_markers.HasMarkers());
  EXPECT_EQ(with_markers.GetBasetimeType(), kMeasurementBaseTimeTypeVolatile);

  TrashedMeasurements trashed;
  // The total is the lowest int32 value, so it tests the inclusive lower bound in ReadInteger.
  ASSERT_FALSE(Read(R"({"items":null,"total_count":-2147483648})", trashed));
  EXPECT_FALSE(trashed.HasItems());
  EXPECT_EQ(trashed.GetTotalCount(), INT32_MIN);

  Edge edge;
  // The null element is kept as an empty entry, so the list has size 1 and positions do not shift.
  ASSERT_FALSE(Read(R"({"name":"edge-7","owner":null,"secrets":[null]})", edge));
  EXPECT_FALSE(edge.HasOwner());
  ASSERT_EQ(edge.GetSecrets().size(), 1u);
  EXPECT_EQ(edge.GetName(), "edge-7");

  MeasBaseTime bt;
  // The id is 2^53 + 1, which a double cannot hold; read through a double it would end in 992. The
  // time members of this model take any text, while Measurement.created_at refuses "yesterday" in
  // the next test.
  ASSERT_FALSE(Read(R"({"created_at":"","updated_at":"any text","type":"manual","id":9007199254740993})", bt));
  EXPECT_EQ(bt.GetId(), 9007199254740993);

  User user;
  // 09:00 at +09:00 is midnight UTC, second 1714953600, and the nine fraction digits must survive
  // as nanoseconds.
  ASSERT_FALSE(Read(R"({"roles":["a",null],"last_sign_in_at":"2024-05-06T09:00:00.123456789+09:00"})", user));
  EXPECT_EQ(user.GetRoles(), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(user.GetLastSignInAt().UnixNano(), 1714953600123456789);
}

TEST(ModelReadTest, WrongKindsAndValuesFailTheWholeReply) {
  // Each text breaks one thing. The last one lacks its closing brace, so it fails in Parse before
  // a model is involved.
  struct Case {
    const char* json;
    const char* want;  // part of the error text
  } cases[] = {
      {R"({"basetime_type":"Volatile"})", "Volatile is not a valid MeasurementBaseTimeType"},
      {R"({"basetime_type":null})", " is not a valid MeasurementBaseTimeType"},
      {R"({"basetime_type":5})", "cannot unmarshal number 5 into"},
      {R"({"duration":1.5})", "cannot unmarshal number 1.5 into field Measurement.duration of type int64"},
      {R"({"duration":9223372036854775808})", "of type int64"},
      {R"({"duration":"5"})", "cannot unmarshal string into field Measurement.duration"},
      {R"({"name":5})", "of type string"},
      {R"({"ended":"true"})", "of type bool"},
      {R"({"processed_ratio":1e39})", "of type float32"},
      {R"({"created_at":"yesterday"})", "Measurement.created_at"},
      {R"({"created_at":{}})", "of type Time"},
      {R"({"sequences":[]})", "of type MeasurementSequencesSummary"},
      {R"({"sequences":{"received_data_points":"x"}})", "MeasurementSequencesSummary.received_data_points"},
      {R"({"markers":{}})", "of type []MeasurementMarker"},
      {R"([])", "cannot unmarshal array into value of type Measurement"},
      {R"({"name":"a")", "json: "},
  };
  for (const auto& c : cases) {
    // A fresh record per case is needed, because reading stops at the first error and keeps the
    // members filled before it.
    Measurement m;
    Error err = Read(c.json, m);
    ASSERT_TRUE(err) << c.json;
    EXPECT_NE(err.Message().find(c.want), std::string::npos) << c.json << " -> " << err.Message();
  }
  TrashedMeasurements trashed;
  // One above INT32_MAX must be refused, not wrapped to a negative count.
  EXPECT_TRUE(Read(R"({"total_count":2147483648})", trashed));
}

TEST(ModelReadTest, RefusedBaseTimeTypeKeepsTheValue) {
  MeasurementBaseTimeType t = kMeasurementBaseTimeTypeNtp;
  // The match is case-sensitive: "NTP" is refused although "ntp" is a known value, and the old
  // value must still be there afterwards.
  EXPECT_EQ(t.UnmarshalJSON(R"("NTP")").Message(), "NTP is not a valid MeasurementBaseTimeType");
  EXPECT_EQ(t, kMeasurementBaseTimeTypeNtp);
  EXPECT_FALSE(t.UnmarshalJSON(R"("api_first_received")"));
  EXPECT_EQ(t.String(), "api_first_received");
  EXPECT_FALSE(MeasurementBaseTimeType("Gps").IsValid());
  // Writing never tests the value.
  ReplaceMeas r;
  // The constructor takes unknown text without an error; IsValid is what tells it apart.
  r.SetBasetimeType(MeasurementBaseTimeType("Gps"));
  EXPECT_EQ(Text(r.MarshalJSON()), R"({"basetime_type":"Gps"})");
}

TEST(ModelReadTest, NestingDepthIsBounded) {
  // The brackets balance and the text is valid JSON, so nothing but the depth limit of 1000 can
  // refuse it.
  std::string deep = R"({"tag":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  EXPECT_EQ(codec::Parse(deep).error().Message(), "json: exceeded max depth");
}

}  // namespace
}  // namespace vantrel::openapi
