/*
 * Defines the JSON table for a page of sequences, pairing the list with its paging totals.
 */
#include "pkg/openapi/corvane/model_measurement_sequence_groups.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(MeasurementSequenceGroups, Required("items", &MeasurementSequenceGroups::Items),
                     Required("page", &MeasurementSequenceGroups::Page))

}  // namespace vantrel::openapi
