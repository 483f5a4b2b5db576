// The write-path names of all four entities, for the per-entity clients.
#pragma once

#include "pkg/entity/basetime_builders.h"
#include "pkg/entity/chunk_builders.h"
#include "pkg/entity/measurement_builders.h"
#include "pkg/entity/sequence_builders.h"
