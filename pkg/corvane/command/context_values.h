// The project and edge UUIDs that travel with every request context a client
// object gives to a command.
#pragma once

#include "platform/context.h"
#include "platform/uuid.h"

namespace vantrel::command {

// A child of `ctx` that carries both UUIDs.
Context WithContext(const Context& ctx, const Uuid& project_uuid, const Uuid& edge_uuid);

// The UUIDs carried by a context made by WithContext. A context without them
// is a programming error and stops the process ("unexpected context for
// projectUUID" / "unexpected context for edgeUUID"); every context a client
// object hands to a command carries both.
Uuid ProjectUUID(const Context& ctx);
Uuid EdgeUUID(const Context& ctx);

}  // namespace vantrel::command
