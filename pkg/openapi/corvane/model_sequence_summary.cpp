/*
 * Defines the JSON table of SequenceSummary, whose single entry is the required status.
 */
#include "pkg/openapi/corvane/model_sequence_summary.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(SequenceSummary, Required("status", &SequenceSummary::Status))

}  // namespace vantrel::openapi
