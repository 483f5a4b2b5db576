// The hook-chain runner every write of the entity layer passes through: the
// builder's write step, wrapped in the builder's hooks (the first registered
// hook outermost), run on the builder's change set. R is the write's result:
// a record (std::shared_ptr of the entity's record) or a row count (int).
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pkg/entity/config.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/mutation.h"
#include "pkg/entity/value.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::entity {

// A plain function as a mutator.
using MutateFunc = Mutator;

namespace hook {

// "entity: uninitialized hook": a hook list holds an empty function, or a
// hook gave back an empty mutator.
Error UninitializedHook();

// `inner` wrapped in the hooks from the last to the first; fails, before
// any mutator runs, at an absent hook.
Result<Mutator> Wrap(Mutator inner, const std::vector<Hook>& hooks);

template <class R>
Value ToValue(R r) {
  if constexpr (std::is_same_v<R, int>) {
    return RowCount{r};
  } else {
    return Value(std::move(r));
  }
}

// The result of the chain, which must be of R's kind.
template <class R>
Result<R> FromValue(const Value& v, const Mutation& m) {
  if constexpr (std::is_same_v<R, int>) {
    if (const auto* n = std::get_if<RowCount>(&v)) return n->value;
  } else {
    if (const auto* r = std::get_if<R>(&v)) return *r;
  }
  return Fail(Errorf("unexpected node type {} returned from {}", TypeName(v), MutationTypeName(m)));
}

}  // namespace hook

// Runs `exec` (a function of a context giving Result<R>) through `hooks` on
// `mutation` (the builder's change set, of the exact type M). With no hooks
// the write step runs at once. Otherwise the innermost mutator refuses a
// change set of another type ("unexpected mutation type %T"), copies the one
// it is handed into `mutation` and runs the write step with the context it
// is handed; a result of another kind fails with "unexpected node type %T
// returned from %T". Errors of hooks and of the write step pass unchanged.
template <class R, class M, class F>
Result<R> withHooks(const Context& ctx, F&& exec, M& mutation, const std::vector<Hook>& hooks) {
  if (hooks.empty()) return exec(ctx);
  Mutator final_step = [&exec, &mutation](const Context& c, Mutation& m) -> Result<Value> {
    M* handed = dynamic_cast<M*>(&m);
    if (handed == nullptr) return Fail(Errorf("unexpected mutation type {}", MutationTypeName(m)));
    if (handed != &mutation) mutation = *handed;
    Result<R> r = exec(c);
    if (!r) return Fail(r.error());
    return hook::ToValue(std::move(*r));
  };
  Result<Mutator> chain = hook::Wrap(std::move(final_step), hooks);
  if (!chain) return Fail(chain.error());
  Result<Value> v = (*chain)(ctx, mutation);
  if (!v) return Fail(v.error());
  return hook::FromValue<R>(*v, mutation);
}

}  // namespace vantrel::entity
