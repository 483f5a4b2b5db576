// A base time of a measurement: the point in time that the measurement's
// elapsed times count from, as one clock saw it.
#pragma once

#include <cstdint>

#include "pkg/model/schema/enums.h"
#include "platform/time.h"

namespace vantrel::schema {

struct BaseTime {
  int64_t ID = 0;  // assigned by the store, unique within it
  vantrel::Time BaseTime;  // with its zone
  schema::BaseTimeType BaseTimeType;
  bool Uploaded = false;  // the base time has reached the server
};

}  // namespace vantrel::schema
