// The create and bulk-create builders, written once over an entity's traits:
// setters fill the change set, Save applies the registered defaults, runs the
// hook chain and, in the write step, the check, the create spec
// and the insert. The typed builders (BaseTimeCreate, ...) derive from them
// and name the setters; Save and the steps behind it are defined in
// write_impl.h and compiled once per entity (<entity>_client.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/hook.h"
#include "pkg/entity/mutation_builder.h"
#include "pkg/entity/record.h"
#include "pkg/entity/write_steps.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/fatal.h"
#include "platform/sql/graph.h"

namespace vantrel::entity {
namespace write {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Copies a change-set value into a record member (an optional member takes
// the plain value).
template <class M>
void AssignMember(M& member, const Value& v) {
  if constexpr (IsOptional<M>::value) {
    member = std::get<typename M::value_type>(v);
  } else {
    member = std::get<M>(v);
  }
}

template <class Traits>
void AssignBinding(typename Traits::Record& rec, size_t binding, const Value& v) {
  record::WithBinding<Traits>(binding, [&](auto member) {
    AssignMember(rec.*member, v);
    return 0;
  });
}

template <class Traits>
Value RecordID(const typename Traits::Record& rec) {
  return Value(rec.*std::get<0>(Traits::kMembers));
}

// The record a create writes: the id when set, each field that holds a
// value, and the foreign key of each edge to one row that has a target.
template <class Traits>
std::shared_ptr<typename Traits::Record> NewRecord(const entity::config& config, const ChangeSet& m) {
  const EntityDescriptor& d = m.Descriptor();
  auto rec = std::make_shared<typename Traits::Record>();
  rec->config = config;
  if (std::optional<Value> id = m.IDValue()) AssignBinding<Traits>(*rec, 0, *id);
  for (size_t i = 0; i < d.fields.size(); ++i) {
    if (const std::optional<Value>& v = m.FieldAt(i).value) AssignBinding<Traits>(*rec, i + 1, *v);
  }
  for (size_t i = 0; i < d.edges.size(); ++i) {
    const std::optional<Value>& target = m.EdgeAt(i).id;
    const int binding = record::BindingOf<Traits>(d.edges[i].column);
    if (target && binding >= 0) AssignBinding<Traits>(*rec, static_cast<size_t>(binding), *target);
  }
  return rec;
}

}  // namespace write

template <class Self, class Traits>
class CreateBuilder : public MutationBuilder<Self, Traits>,
                      public SaveForms<CreateBuilder<Self, Traits>, std::shared_ptr<typename Traits::Record>> {
  using Base = MutationBuilder<Self, Traits>;

 public:
  using Record = typename Traits::Record;
  using Base::Base;

  // The new record: defaults, the hook chain, then the write step.
  Result<std::shared_ptr<Record>> Save(const Context& ctx);

  // The steps of Save, also run one by one by the bulk builder.
  // Sets each unset field that has a registered default.
  void Defaults();
  Error Check() const { return write::CheckCreate(*mutation_); }
  const std::vector<Hook>& Hooks() const { return hooks_; }
  const entity::config& Config() const { return config_; }

 protected:
  using Base::AddEdgeIDs;
  using Base::config_;
  using Base::hooks_;
  using Base::mutation_;
  using Base::self;
  using Base::SetEdgeID;

  template <class T>
  Self& Set(std::string_view column, T value) {
    mutation_->SetFieldValue(column, Value(std::move(value)));
    return self();
  }
  template <class T>
  Self& SetNillable(std::string_view column, std::optional<T> value) {
    if (value) mutation_->SetFieldValue(column, Value(std::move(*value)));
    return self();
  }
  Self& SetID(IdOf<Traits> id) {
    mutation_->SetIDValue(Value(id));
    return self();
  }
  template <class R>
  Self& AddEdgeRecords(std::string_view edge, const std::vector<std::shared_ptr<R>>& records) {
    std::vector<Value> ids;
    ids.reserve(records.size());
    for (const auto& r : records) ids.emplace_back(r->ID);
    mutation_->AddEdgeIDs(edge, std::move(ids));
    return self();
  }

 private:
  Result<std::shared_ptr<Record>> sqlSave(const Context& ctx);
};

// Several creates written in one batch: every builder is defaulted, then
// checked and specified in order through its own hooks, and the rows are
// written together only when all passed. A failure anywhere writes no row
// and marks no change set done.
template <class Self, class Traits>
class CreateBulkBuilder {
 public:
  using Create = typename Traits::Create;
  using Record = typename Traits::Record;

  CreateBulkBuilder(entity::config config, std::vector<Create> builders)
      : config_(std::move(config)), builders_(std::move(builders)) {}
  // A bulk builder that carries only `err`, which its Save returns.
  explicit CreateBulkBuilder(Error err) : err_(std::move(err)) {}

  Result<std::vector<std::shared_ptr<Record>>> Save(const Context& ctx);
  std::vector<std::shared_ptr<Record>> SaveX(const Context& ctx);
  Error Exec(const Context& ctx);
  void ExecX(const Context& ctx);

  const std::vector<Create>& Builders() const { return builders_; }

 private:
  using MutationType = typename Traits::Mutation;

  // After the batch: the new id of an integer-id row whose record has none
  // yet (UUID ids are the callers'), then the change set points at it.
  void Finish(size_t i, std::vector<sqlrt::CreateSpec>& specs, std::vector<std::shared_ptr<Record>>& records,
              MutationType& m);
  Error Batch(const Context& ctx, std::vector<sqlrt::CreateSpec>& specs);
  // With no hooks: the same steps without the chain of mutators.
  Result<std::vector<std::shared_ptr<Record>>> SaveDirect(const Context& ctx);
  // Mutator i checks and specifies builder i, then calls mutator i + 1; the
  // last one writes the batch.
  Result<std::vector<std::shared_ptr<Record>>> SaveThroughHooks(const Context& ctx);

  entity::config config_;
  Error err_;
  std::vector<Create> builders_;
};

}  // namespace vantrel::entity
