/*
 * Nests a write's hooks around its innermost mutator and gives up at the first empty function it
 * meets.
 */
#include "pkg/entity/hook.h"

namespace vantrel::entity::hook {

Error UninitializedHook() { return Errorf("{}uninitialized hook", kErrorPrefix); }

Result<Mutator> Wrap(Mutator inner, const std::vector<Hook>& hooks) {
  // Testing before the decrement keeps the unsigned index from wrapping, also for an empty list.
  // Hooks {A, B} give A(B(inner)), so A runs first.
  for (size_t i = hooks.size(); i-- > 0;) {
    if (!hooks[i]) return Fail(UninitializedHook());
    inner = hooks[i](std::move(inner));
    if (!inner) return Fail(UninitializedHook());
  }
  return inner;
}

}  // namespace vantrel::entity::hook
