// The paging totals of a list reply.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class PageV2 final : public MappedNullable {
 public:
  int64_t TotalCount = 0;

  OPENAPI_REQUIRED(PageV2, int64_t, TotalCount)

  OPENAPI_MODEL(PageV2)
};

}  // namespace vantrel::openapi
