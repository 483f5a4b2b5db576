// What the create, update and delete builders share: the client's
// configuration, the change set and the hooks they run under, the change
// set's predicates and edge ids, and the forms beside Save (SaveX stops the
// process on an error, Exec keeps only the error, ExecX does both).
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/hook.h"
#include "pkg/entity/predicate/predicate.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/fatal.h"

namespace vantrel::entity {

template <class Self, class Traits>
class MutationBuilder {
 public:
  using MutationType = typename Traits::Mutation;

  MutationBuilder(entity::config config, std::shared_ptr<MutationType> mutation, std::vector<Hook> hooks)
      : config_(std::move(config)), mutation_(std::move(mutation)), hooks_(std::move(hooks)) {}

  const std::shared_ptr<MutationType>& Mutation() const { return mutation_; }

 protected:
  Self& self() { return static_cast<Self&>(*this); }

  // Public in the builders that select rows: only the entity's own filters
  // or plain functions over the selection.
  template <predicate::FilterOf<Traits>... P>
  Self& Where(P&&... predicates) {
    mutation_->Where(std::forward<P>(predicates)...);
    return self();
  }
  template <class Id>
  Self& SetEdgeID(std::string_view edge, Id id) {
    mutation_->SetEdgeID(edge, Value(id));
    return self();
  }
  template <class Id>
  Self& AddEdgeIDs(std::string_view edge, const std::vector<Id>& ids) {
    mutation_->AddEdgeIDs(edge, std::vector<Value>(ids.begin(), ids.end()));
    return self();
  }

  entity::config config_;
  std::shared_ptr<MutationType> mutation_;
  std::vector<Hook> hooks_;
};

// The forms beside the Save of `Builder`, whose result is a `T`.
template <class Builder, class T>
class SaveForms {
 public:
  T SaveX(const Context& ctx) {
    Result<T> r = builder().Save(ctx);
    if (!r) Fatal(r.error().Message());
    return *r;
  }
  Error Exec(const Context& ctx) {
    Result<T> r = builder().Save(ctx);
    return r ? Error() : r.error();
  }
  void ExecX(const Context& ctx) {
    if (Error err = Exec(ctx)) Fatal(err.Message());
  }

 private:
  Builder& builder() { return static_cast<Builder&>(*this); }
};

}  // namespace vantrel::entity
