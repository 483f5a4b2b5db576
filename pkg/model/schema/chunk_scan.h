// The row scanner's mapping of a chunk listing onto schema::ChunkAbstract:
// the result columns "id" and "size" fill ID and Size.
#pragma once

#include <tuple>

#include "pkg/model/schema/chunk.h"
#include "platform/sql/scan.h"

template <>
struct vantrel::sqlrt::ScanFields<vantrel::schema::ChunkAbstract> {
  static constexpr auto kFields = std::make_tuple(sqlrt::Field("id", &schema::ChunkAbstract::ID),
                                                  sqlrt::Field("size", &schema::ChunkAbstract::Size));
};
