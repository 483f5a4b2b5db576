#include "pkg/entity/query_context.h"

#include <any>

namespace vantrel::entity {
namespace {

// The key of the query context among a context's values.
constexpr char kQueryContextKey = 0;

}  // namespace

Context setContextOp(const Context& ctx, const std::shared_ptr<QueryContext>& qc, std::string_view op) {
  if (ctx.Value(&kQueryContextKey) != nullptr) return ctx;
  qc->op = std::string(op);
  return WithValue(ctx, &kQueryContextKey, std::any(qc));
}

std::shared_ptr<QueryContext> QueryFromContext(const Context& ctx) {
  const std::any* v = ctx.Value(&kQueryContextKey);
  if (v == nullptr) return nullptr;
  return std::any_cast<std::shared_ptr<QueryContext>>(*v);
}

}  // namespace vantrel::entity
