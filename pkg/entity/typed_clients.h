// The typed client of every entity, which brings its record, query and
// builders: what Client and Tx are made of. The entities themselves are
// listed in entities.h; a client missing here fails the build where Client
// and Tx derive from the per-entity members.
#pragma once

#include "pkg/entity/basetime_client.h"
#include "pkg/entity/chunk_client.h"
#include "pkg/entity/measurement_client.h"
#include "pkg/entity/sequence_client.h"
