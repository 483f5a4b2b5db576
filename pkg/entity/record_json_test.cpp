/*
 * Checks the JSON text of records built by hand: a measurement whose whole text is compared, then
 * a sequence that carries the same measurement as a one-record edge and a chunk in a list edge.
 */
#include "pkg/entity/record_json.h"

#include <gtest/gtest.h>

#include "pkg/entity/basetime_record.h"
#include "pkg/entity/chunk_record.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/sequence_record.h"

namespace vantrel::entity {
namespace {

TEST(RecordJsonTest, SchemaNamesOmittedZeroValuesAndEdges) {
  auto m = std::make_shared<Measurement>();
  m->ID = *Uuid::Parse("3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f");
  m->Name = "probe";
  m->BaseTimeType.value = "GPS";
  m->NameAndDescriptionUploaded = true;
  m->Validation.value = "VALID";
  // The exact comparison below fails if this extra value, or the foreign key set on the base time,
  // reaches the text.
  m->selectValues["size"] = sqlrt::NullInt64{4, true};
  auto bt = std::make_shared<BaseTime>();
  bt->ID = 7;
  bt->Type.value = "NTP";
  bt->measurement_basetimes = m->ID;
  m->Edges.Basetimes = {bt};
  m->Edges.loadedTypes = {true, true};

  EXPECT_EQ(RecordJson(*m),
            "{\"id\":\"3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f\",\"edge_uuid\":\"00000000-0000-0000-0000-000000000000\","
            "\"name\":\"probe\",\"base_time_type\":\"GPS\",\"name_and_description_uploaded\":true,"
            "\"validation\":\"VALID\",\"edges\":{\"basetimes\":[{\"id\":7,\"type\":\"NTP\",\"edges\":{}}]}}");

  Sequence s;
  s.ID = m->ID;
  s.UploadMethod.value = "Auto";
  s.TotalChunkSize = 0;  // present: written
  auto c = std::make_shared<Chunk>();
  c->ID = 3;
  // The explicit length keeps the final zero byte: 08 01 12 encodes as CAES and the lone 00 as
  // AA==.
  c->Chunk = sqlrt::Bytes(std::string("\x08\x01\x12\x00", 4));
  s.Edges.Chunks = {c};
  s.Edges.Measurement = m;
  const std::string json = RecordJson(s);
  // Only the start and the end are compared, since the nested measurement is covered above.
  EXPECT_TRUE(
      json.starts_with("{\"id\":\"3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f\",\"upload_method\":\"Auto\","
                       "\"total_chunk_size\":0,\"edges\":{\"measurement\":{\"id\":"))
      << json;
  EXPECT_TRUE(json.ends_with(",\"chunks\":[{\"id\":3,\"chunk\":\"CAESAA==\",\"edges\":{}}]}}")) << json;
}

}  // namespace
}  // namespace vantrel::entity
