/*
 * Checks the exact text of TypeName with one sample for each alternative of Value, so a changed
 * name or a reordered alternative shows up here.
 */
#include "pkg/entity/value.h"

#include <gtest/gtest.h>

namespace vantrel::entity {
namespace {

TEST(ValueTest, TypeNames) {
  // Samples are built with their exact types, because the static type picks the alternative. Null
  // pointers and an empty optional are enough: the name depends on the alternative, not on what it
  // holds.
  struct Case {
    Value v;
    std::string name;
  } cases[] = {
      {std::monostate{}, "<nil>"},
      {true, "bool"},
      {int32_t{1}, "int32"},
      {int64_t{1}, "int64"},
      {uint32_t{1}, "uint32"},
      {uint64_t{1}, "uint64"},
      {1.5, "float64"},
      {std::string("x"), "string"},
      {sqlrt::Bytes("x"), "[]uint8"},
      {Uuid(), "uuid.UUID"},
      {basetime::Type{"GPS"}, "basetime.Type"},
      {measurement::BaseTimeType{"GPS"}, "measurement.BaseTimeType"},
      {measurement::CollectionState{}, "measurement.CollectionState"},
      {measurement::Validation{"VALID"}, "measurement.Validation"},
      {sequence::UploadMethod{"Auto"}, "sequence.UploadMethod"},
      {std::optional<uint64_t>(), "*uint64"},
      {std::shared_ptr<Measurement>(), "*entity.Measurement"},
      {std::shared_ptr<BaseTime>(), "*entity.BaseTime"},
      {std::shared_ptr<Sequence>(), "*entity.Sequence"},
      {std::shared_ptr<Chunk>(), "*entity.Chunk"},
      {RowCount{3}, "int"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeName(c.v), c.name);
}

}  // namespace
}  // namespace vantrel::entity
