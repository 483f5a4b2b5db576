// The sequences of a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement_sequence_group.h"
#include "pkg/openapi/corvane/model_page_v2.h"

namespace vantrel::openapi {

class MeasurementSequenceGroups final : public MappedNullable {
 public:
  // An optional although the key is required: it can hold "no list" apart from an empty list, so
  // check it before going through the elements.
  std::optional<std::vector<MeasurementSequenceGroup>> Items;
  PageV2 Page;

  OPENAPI_REQUIRED_LIST(MeasurementSequenceGroups, MeasurementSequenceGroup, Items)
  OPENAPI_REQUIRED(MeasurementSequenceGroups, PageV2, Page)

  OPENAPI_MODEL(MeasurementSequenceGroups)
};

}  // namespace vantrel::openapi
