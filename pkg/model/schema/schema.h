// The measurement model's records, enumerations and change sets in one include.
#pragma once

#include "pkg/model/schema/base_time.h"
#include "pkg/model/schema/base_time_type.h"
#include "pkg/model/schema/chunk.h"
#include "pkg/model/schema/enums.h"
#include "pkg/model/schema/measurement.h"
#include "pkg/model/schema/sequence.h"
#include "pkg/model/schema/updates.h"
