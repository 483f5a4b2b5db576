// Every server command record, for callers that use several of them.
#pragma once

#include "pkg/corvane/command/base_time_commands.h"
#include "pkg/corvane/command/base_time_type.h"
#include "pkg/corvane/command/chunk_commands.h"
#include "pkg/corvane/command/command.h"
#include "pkg/corvane/command/context_values.h"
#include "pkg/corvane/command/inquiry_commands.h"
#include "pkg/corvane/command/measurement_commands.h"
#include "pkg/corvane/command/sequence_commands.h"
#include "pkg/corvane/command/server_response_error.h"
#include "pkg/corvane/command/trashed_commands.h"
