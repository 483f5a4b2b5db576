// The update and update-one builders, written once over an entity's traits:
// setters fill the change set, Save runs the hook chain and, in the write
// step, the check, the update spec and the runtime's update (of
// the rows the predicates select, or of one row by id with its read-back).
// The typed builders name the setters through a per-entity mixin; Save and
// the steps behind it are defined in write_impl.h and compiled once per
// entity (<entity>_client.cpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/hook.h"
#include "pkg/entity/mutation_builder.h"
#include "pkg/entity/write_steps.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/fatal.h"
#include "platform/sql/builder.h"
#include "platform/sql/graph.h"

namespace vantrel::entity {

// An update-statement modifier: adjusts the UPDATE after the field entries.
using UpdateModifier = std::function<void(sqlrt::UpdateBuilder&)>;

// What the update and update-one builders share: the change set and its
// setters, the predicates and the statement modifiers.
template <class Self, class Traits>
class UpdateSetters : public MutationBuilder<Self, Traits> {
  using Base = MutationBuilder<Self, Traits>;

 public:
  using Base::Base;
  using Base::Where;
  template <class... M>
  Self& Modify(M&&... modifiers) {
    (modifiers_.emplace_back(std::forward<M>(modifiers)), ...);
    return self();
  }

 protected:
  using Base::AddEdgeIDs;
  using Base::config_;
  using Base::hooks_;
  using Base::mutation_;
  using Base::self;
  using Base::SetEdgeID;

  // A numeric field first drops its value, increment and cleared mark, so a
  // set undoes an earlier increment and clear; any other field keeps its
  // cleared mark.
  template <class T>
  Self& Set(std::string_view column, T value) {
    const FieldDescriptor& f = Traits::Descriptor().fields[mutation_->FieldIndex(column)];
    if (f.add_index != kNoValueIndex) mutation_->ResetFieldValue(column);
    mutation_->SetFieldValue(column, Value(std::move(value)));
    return self();
  }
  template <class T>
  Self& SetNillable(std::string_view column, std::optional<T> value) {
    if (value) Set(column, std::move(*value));
    return self();
  }
  template <class T>
  Self& Add(std::string_view column, T delta) {
    mutation_->AddFieldValue(column, Value(delta));
    return self();
  }
  Self& Clear(std::string_view column) {
    mutation_->ClearFieldValue(column);
    return self();
  }
  Self& ClearEdge(std::string_view edge) {
    mutation_->ClearEdgeFlag(edge);
    return self();
  }
  template <class Id>
  Self& RemoveEdgeIDs(std::string_view edge, const std::vector<Id>& ids) {
    mutation_->RemoveEdgeIDs(edge, std::vector<Value>(ids.begin(), ids.end()));
    return self();
  }
  template <class R>
  static std::vector<decltype(R::ID)> IDsOf(const std::vector<std::shared_ptr<R>>& records) {
    std::vector<decltype(R::ID)> ids;
    ids.reserve(records.size());
    for (const auto& r : records) ids.push_back(r->ID);
    return ids;
  }

  // The spec of the change set with the builder's modifiers.
  sqlrt::UpdateSpec Spec() const;

  std::vector<UpdateModifier> modifiers_;
};

// Updates every row the predicates select (every row without one).
template <class Self, class Traits>
class UpdateBuilder : public UpdateSetters<Self, Traits>, public SaveForms<UpdateBuilder<Self, Traits>, int> {
 public:
  using UpdateSetters<Self, Traits>::UpdateSetters;

  // The number of rows updated.
  Result<int> Save(const Context& ctx);

 private:
  Result<int> sqlSave(const Context& ctx);
};

// Updates the one row with the change set's id and reads it back into a
// new record, in one transaction of the driver.
template <class Self, class Traits>
class UpdateOneBuilder : public UpdateSetters<Self, Traits>,
                         public SaveForms<UpdateOneBuilder<Self, Traits>, std::shared_ptr<typename Traits::Record>> {
 public:
  using Record = typename Traits::Record;
  using UpdateSetters<Self, Traits>::UpdateSetters;

  // Replaces the columns to read back by exactly these names.
  template <class... More>
  Self& Select(std::string field, More&&... more) {
    fields_ = {std::move(field), std::string(std::forward<More>(more))...};
    return this->self();
  }

  // The row as stored after the update.
  Result<std::shared_ptr<Record>> Save(const Context& ctx);

 private:
  Result<std::shared_ptr<Record>> sqlSave(const Context& ctx);

  std::vector<std::string> fields_;
};

}  // namespace vantrel::entity
