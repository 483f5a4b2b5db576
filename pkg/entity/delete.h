// The delete and delete-one builders, written once over an entity's traits:
// Exec runs the hook chain and, in the write step, deletes the rows the
// predicates select; the delete-one builder wraps a delete whose change set
// targets one id and reports a row that was not there as not found. Exec is
// defined in write_impl.h and compiled once per entity (<entity>_client.cpp).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/hook.h"
#include "pkg/entity/mutation_builder.h"
#include "pkg/entity/write_steps.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/fatal.h"

namespace vantrel::entity {

template <class Self, class Traits>
class DeleteBuilder : public MutationBuilder<Self, Traits> {
  using Base = MutationBuilder<Self, Traits>;

 public:
  using Base::Base;
  using Base::Where;

  // The number of rows deleted. The change set is done afterwards, whether
  // the delete succeeded or not.
  Result<int> Exec(const Context& ctx);
  int ExecX(const Context& ctx);

 private:
  Result<int> sqlExec(const Context& ctx);
};

template <class Self, class Traits>
class DeleteOneBuilder {
 public:
  using Delete = typename Traits::Delete;

  explicit DeleteOneBuilder(Delete d) : delete_(std::move(d)) {}

  template <predicate::FilterOf<Traits>... P>
  Self& Where(P&&... predicates) {
    delete_.Where(std::forward<P>(predicates)...);
    return static_cast<Self&>(*this);
  }
  // No error when a row went; the entity's NotFoundError when none did.
  Error Exec(const Context& ctx);
  void ExecX(const Context& ctx);

 private:
  Delete delete_;
};

}  // namespace vantrel::entity
