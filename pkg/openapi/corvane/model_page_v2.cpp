/*
 * Defines the JSON table of PageV2, which consists of the total count alone.
 */
#include "pkg/openapi/corvane/model_page_v2.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(PageV2, Required("total_count", &PageV2::TotalCount))

}  // namespace vantrel::openapi
