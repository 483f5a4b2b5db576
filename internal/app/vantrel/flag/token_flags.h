// The API-token flags of the `upload` command and the token map built from
// them.
#pragma once

#include "internal/pkg/cli/command.h"
#include "internal/pkg/format/token_map.h"

namespace vantrel::app::flag {

// `api-token`: the token for every server URL that no explicit entry
// matches (environment "AGENT_CORVANE_API_TOKEN").
internal::cli::Flag NewCorvaneApiTokenFlag();
// `explicit-api-token`: SERVER-URL-REGEX=API-TOKEN pairs.
internal::cli::Flag NewCorvaneApiTokenWithServerURLFlag();

// The explicit entries in the order given, then the `api-token` entry with
// the pattern ".*"; at least one entry is required.
Result<format::TokenMap> NewCorvaneApiTokens(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::app::flag
