/*
 * Stores two UUIDs in a context chain as std::any values and reads them back, each under the
 * address of its own constant.
 */
#include "pkg/corvane/command/context_values.h"

#include <any>

#include "platform/fatal.h"

namespace vantrel::command {
namespace {

// Keys of this package's context values; compared by address.
enum class ContextKey { kProjectUuid = 0, kEdgeUuid = 1 };
constexpr ContextKey kProjectKey = ContextKey::kProjectUuid;
constexpr ContextKey kEdgeKey = ContextKey::kEdgeUuid;

Uuid Lookup(const Context& ctx, const ContextKey* key, const char* what) {
  const std::any* v = ctx.Value(key);
  // The pointer form of any_cast gives null for a value of another type, so absent and wrongly
  // typed values both end in Fatal.
  const Uuid* id = v ? std::any_cast<Uuid>(v) : nullptr;
  if (!id) Fatal(std::string("unexpected context for ") + what);
  return *id;
}

}  // namespace

Context WithContext(const Context& ctx, const Uuid& project_uuid, const Uuid& edge_uuid) {
  return WithValue(WithValue(ctx, &kProjectKey, project_uuid), &kEdgeKey, edge_uuid);
}

Uuid ProjectUUID(const Context& ctx) { return Lookup(ctx, &kProjectKey, "projectUUID"); }
Uuid EdgeUUID(const Context& ctx) { return Lookup(ctx, &kEdgeKey, "edgeUUID"); }

}  // namespace vantrel::command
