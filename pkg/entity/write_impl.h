// The definitions of the write-side templates: the per-entity client, the
// change set's IDs, and the create, update and delete builders' Save and
// Exec with the steps behind them. Included only by the four
// <entity>_client.cpp, which instantiate them for their entity; everyone
// else links to those (the extern template declarations beside the typed
// names).
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/entity/client.h"
#include "pkg/entity/create.h"
#include "pkg/entity/delete.h"
#include "pkg/entity/entity_client.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/hook.h"
#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/update.h"
#include "pkg/entity/write_steps.h"
#include "platform/fatal.h"
#include "platform/go_text.h"
#include "platform/sql/graph.h"

namespace vantrel::entity {

template <class Traits>
auto EntityMutation<Traits>::IDs(const Context& ctx) const -> Result<std::vector<Id>> {
  if (Op().Is(OpUpdateOne | OpDeleteOne)) {
    if (std::optional<Id> id = ID()) return std::vector<Id>{*id};
  }
  if (Op().Is(OpUpdateOne | OpDeleteOne | OpUpdate | OpDelete)) {
    auto client = Client();
    auto query = EntityClientOf<Traits>(*client).Query();
    for (const Predicate& p : Predicates()) query.Where(p);
    return query.IDs(ctx);
  }
  return Fail(Errorf("IDs is not allowed on {} operations", Op().String()));
}

template <class Traits>
Result<std::shared_ptr<typename Traits::Record>> EntityClient<Traits>::Get(const Context& ctx,
                                                                           const IdOf<Traits>& id) const {
  typename Traits::Query q = Query();
  q.Where(predicate::FieldEQ("id", id));
  return q.Only(ctx);
}

template <class Traits>
std::shared_ptr<typename Traits::Record> EntityClient<Traits>::GetX(const Context& ctx, const IdOf<Traits>& id) const {
  auto rec = Get(ctx, id);
  if (!rec) Fatal(rec.error().Message());
  return std::move(*rec);
}

template <class Traits>
typename Traits::Create EntityClient<Traits>::Create() const {
  return typename Traits::Create(config, NewMutation<Traits>(config, OpCreate), Hooks());
}

template <class Traits>
typename Traits::CreateBulk EntityClient<Traits>::CreateBulk(std::vector<typename Traits::Create> builders) const {
  return typename Traits::CreateBulk(config, std::move(builders));
}

template <class Traits>
typename Traits::Update EntityClient<Traits>::Update() const {
  return typename Traits::Update(config, NewMutation<Traits>(config, OpUpdate), Hooks());
}

template <class Traits>
typename Traits::UpdateOne EntityClient<Traits>::UpdateOne(std::shared_ptr<typename Traits::Record> record) const {
  return typename Traits::UpdateOne(
      config, NewMutation<Traits>(config, OpUpdateOne, {WithRecord<Traits>(std::move(record))}), Hooks());
}

template <class Traits>
typename Traits::UpdateOne EntityClient<Traits>::UpdateOneID(const IdOf<Traits>& id) const {
  return typename Traits::UpdateOne(config, NewMutation<Traits>(config, OpUpdateOne, {WithID<Traits>(id)}), Hooks());
}

template <class Traits>
typename Traits::Delete EntityClient<Traits>::Delete() const {
  return typename Traits::Delete(config, NewMutation<Traits>(config, OpDelete), Hooks());
}

template <class Traits>
typename Traits::DeleteOne EntityClient<Traits>::DeleteOne(
    const std::shared_ptr<typename Traits::Record>& record) const {
  return DeleteOneID((*record).*std::get<0>(Traits::kMembers));
}

template <class Traits>
typename Traits::DeleteOne EntityClient<Traits>::DeleteOneID(const IdOf<Traits>& id) const {
  typename Traits::Delete d = Delete();
  d.Mutation()->AddPredicates({predicate::FieldEQ("id", write::ArgOf(Value(id)))});
  d.Mutation()->SetIDValue(Value(id));
  d.Mutation()->SetOp(OpDeleteOne);
  return typename Traits::DeleteOne(std::move(d));
}

template <class Traits>
Result<Value> EntityClient<Traits>::mutate(const Context& ctx,
                                           const std::shared_ptr<typename Traits::Mutation>& m) const {
  const Op op = m->Op();
  if (op == OpCreate) return AsValue(typename Traits::Create(config, m, Hooks()).Save(ctx));
  if (op == OpUpdate) return AsValue(typename Traits::Update(config, m, Hooks()).Save(ctx));
  if (op == OpUpdateOne) return AsValue(typename Traits::UpdateOne(config, m, Hooks()).Save(ctx));
  if (op == OpDelete || op == OpDeleteOne) return AsValue(typename Traits::Delete(config, m, Hooks()).Exec(ctx));
  return Fail(Errorf("{}unknown {} mutation op: {}", kErrorPrefix, Traits::Descriptor().type_name,
                     go_text::Quote(op.String())));
}

template <class Self, class Traits>
auto CreateBuilder<Self, Traits>::Save(const Context& ctx) -> Result<std::shared_ptr<Record>> {
  Defaults();
  return withHooks<std::shared_ptr<Record>>(
      ctx, [this](const Context& c) { return sqlSave(c); }, *mutation_, hooks_);
}

template <class Self, class Traits>
void CreateBuilder<Self, Traits>::Defaults() {
  const EntityDescriptor& d = Traits::Descriptor();
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDescriptor& f = d.fields[i];
    if (f.default_value != nullptr && !mutation_->FieldAt(i).value)
      mutation_->SetFieldValue(f.column, f.default_value());
  }
}

template <class Self, class Traits>
auto CreateBuilder<Self, Traits>::sqlSave(const Context& ctx) -> Result<std::shared_ptr<Record>> {
  if (Error err = Check()) return Fail(err);
  std::shared_ptr<Record> rec = write::NewRecord<Traits>(config_, *mutation_);
  sqlrt::CreateSpec spec = write::CreateSpecOf(*mutation_);
  if (Error err = sqlrt::CreateNode(ctx, *config_.driver, spec)) {
    return Fail(write::MapError(err, Traits::Descriptor()));
  }
  if (!std::holds_alternative<std::monostate>(spec.id.value)) {
    Result<Value> id = write::IdFromArg(Traits::Descriptor(), spec.id.value);
    if (!id) return Fail(id.error());
    write::AssignBinding<Traits>(*rec, 0, *id);
  }
  mutation_->SetIDValue(write::RecordID<Traits>(*rec));
  mutation_->MarkDone();
  return rec;
}

template <class Self, class Traits>
auto CreateBulkBuilder<Self, Traits>::Save(const Context& ctx) -> Result<std::vector<std::shared_ptr<Record>>> {
  if (err_) return Fail(err_);
  for (Create& b : builders_) b.Defaults();
  const bool hooked =
      std::any_of(builders_.begin(), builders_.end(), [](const Create& b) { return !b.Hooks().empty(); });
  return hooked ? SaveThroughHooks(ctx) : SaveDirect(ctx);
}

template <class Self, class Traits>
auto CreateBulkBuilder<Self, Traits>::SaveX(const Context& ctx) -> std::vector<std::shared_ptr<Record>> {
  auto r = Save(ctx);
  if (!r) Fatal(r.error().Message());
  return *r;
}

template <class Self, class Traits>
Error CreateBulkBuilder<Self, Traits>::Exec(const Context& ctx) {
  auto r = Save(ctx);
  return r ? Error() : r.error();
}

template <class Self, class Traits>
void CreateBulkBuilder<Self, Traits>::ExecX(const Context& ctx) {
  if (Error err = Exec(ctx)) Fatal(err.Message());
}

template <class Self, class Traits>
void CreateBulkBuilder<Self, Traits>::Finish(size_t i, std::vector<sqlrt::CreateSpec>& specs,
                                             std::vector<std::shared_ptr<Record>>& records, MutationType& m) {
  const EntityDescriptor& d = Traits::Descriptor();
  const sqlrt::Arg& reported = specs[i].id.value;
  if (d.id_type != sqlrt::FieldType::kUuid && !std::holds_alternative<std::monostate>(reported) &&
      write::IsZeroID(write::RecordID<Traits>(*records[i]))) {
    if (Result<Value> id = write::IdFromArg(d, reported)) write::AssignBinding<Traits>(*records[i], 0, *id);
  }
  m.SetIDValue(write::RecordID<Traits>(*records[i]));
  m.MarkDone();
}

template <class Self, class Traits>
Error CreateBulkBuilder<Self, Traits>::Batch(const Context& ctx, std::vector<sqlrt::CreateSpec>& specs) {
  if (Error err = sqlrt::BatchCreate(ctx, *config_.driver, specs)) return write::MapError(err, Traits::Descriptor());
  return {};
}

template <class Self, class Traits>
auto CreateBulkBuilder<Self, Traits>::SaveDirect(const Context& ctx) -> Result<std::vector<std::shared_ptr<Record>>> {
  const size_t n = builders_.size();
  std::vector<std::shared_ptr<Record>> records;
  std::vector<sqlrt::CreateSpec> specs;
  records.reserve(n);
  specs.reserve(n);
  for (Create& b : builders_) {
    if (Error err = b.Check()) return Fail(err);
    records.push_back(write::NewRecord<Traits>(b.Config(), *b.Mutation()));
    specs.push_back(write::CreateSpecOf(*b.Mutation()));
  }
  if (n == 0) return records;
  if (Error err = Batch(ctx, specs)) return Fail(err);
  for (size_t i = 0; i < n; ++i) Finish(i, specs, records, *builders_[i].Mutation());
  return records;
}

template <class Self, class Traits>
auto CreateBulkBuilder<Self, Traits>::SaveThroughHooks(const Context& ctx)
    -> Result<std::vector<std::shared_ptr<Record>>> {
  const size_t n = builders_.size();
  std::vector<std::shared_ptr<Record>> records(n);
  std::vector<sqlrt::CreateSpec> specs(n);
  std::vector<Mutator> mutators(n);
  for (size_t i = 0; i < n; ++i) {
    Mutator step = [this, i, n, &ctx, &records, &specs, &mutators](const Context& c, Mutation& m) -> Result<Value> {
      auto* handed = dynamic_cast<MutationType*>(&m);
      if (handed == nullptr) return Fail(Errorf("unexpected mutation type {}", MutationTypeName(m)));
      Create& b = builders_[i];
      if (Error err = b.Check()) return Fail(err);
      if (handed != b.Mutation().get()) *b.Mutation() = *handed;
      records[i] = write::NewRecord<Traits>(b.Config(), *b.Mutation());
      specs[i] = write::CreateSpecOf(*b.Mutation());
      if (i + 1 < n) {
        Result<Value> next = mutators[i + 1](ctx, *builders_[i + 1].Mutation());
        if (!next) return Fail(next.error());
      } else if (Error err = Batch(c, specs)) {
        return Fail(err);
      }
      Finish(i, specs, records, *b.Mutation());
      if (handed != b.Mutation().get()) Finish(i, specs, records, *handed);
      return Value(records[i]);
    };
    Result<Mutator> wrapped = hook::Wrap(std::move(step), builders_[i].Hooks());
    if (!wrapped) return Fail(wrapped.error());
    mutators[i] = std::move(*wrapped);
  }
  if (n > 0) {
    Result<Value> first = mutators[0](ctx, *builders_[0].Mutation());
    if (!first) return Fail(first.error());
  }
  return records;
}

template <class Self, class Traits>
sqlrt::UpdateSpec UpdateSetters<Self, Traits>::Spec() const {
  sqlrt::UpdateSpec spec = write::UpdateSpecOf(*mutation_);
  spec.modifiers = modifiers_;
  return spec;
}

template <class Self, class Traits>
Result<int> UpdateBuilder<Self, Traits>::Save(const Context& ctx) {
  return withHooks<int>(
      ctx, [this](const Context& c) { return sqlSave(c); }, *this->mutation_, this->hooks_);
}

template <class Self, class Traits>
Result<int> UpdateBuilder<Self, Traits>::sqlSave(const Context& ctx) {
  if (Error err = write::CheckUpdate(*this->mutation_)) return Fail(err);
  sqlrt::UpdateSpec spec = this->Spec();
  Result<int> n = sqlrt::UpdateNodes(ctx, *this->config_.driver, spec);
  if (!n) return Fail(write::MapError(n.error(), Traits::Descriptor()));
  this->mutation_->MarkDone();
  return *n;
}

template <class Self, class Traits>
auto UpdateOneBuilder<Self, Traits>::Save(const Context& ctx) -> Result<std::shared_ptr<Record>> {
  return withHooks<std::shared_ptr<Record>>(
      ctx, [this](const Context& c) { return sqlSave(c); }, *this->mutation_, this->hooks_);
}

template <class Self, class Traits>
auto UpdateOneBuilder<Self, Traits>::sqlSave(const Context& ctx) -> Result<std::shared_ptr<Record>> {
  const EntityDescriptor& d = Traits::Descriptor();
  if (Error err = write::CheckUpdate(*this->mutation_)) return Fail(err);
  if (!this->mutation_->IDValue()) return Fail(write::MissingID(d));
  Result<std::vector<std::string>> columns = write::ReadBackColumns(d, fields_);
  if (!columns) return Fail(columns.error());
  sqlrt::UpdateSpec spec = this->Spec();
  spec.node.columns = std::move(*columns);
  auto rec = std::make_shared<Record>();
  rec->config = this->config_;
  spec.scan_values = [rec](const std::vector<std::string>& cols) { return rec->scanValues(cols); };
  spec.assign = [rec](const std::vector<std::string>& cols, std::vector<sqlrt::ScanHolder>& values) {
    return rec->assignValues(cols, values);
  };
  if (Error err = sqlrt::UpdateNode(ctx, *this->config_.driver, spec)) return Fail(write::MapError(err, d));
  this->mutation_->MarkDone();
  return rec;
}

template <class Self, class Traits>
Result<int> DeleteBuilder<Self, Traits>::Exec(const Context& ctx) {
  return withHooks<int>(
      ctx, [this](const Context& c) { return sqlExec(c); }, *this->mutation_, this->hooks_);
}

template <class Self, class Traits>
int DeleteBuilder<Self, Traits>::ExecX(const Context& ctx) {
  Result<int> n = Exec(ctx);
  if (!n) Fatal(n.error().Message());
  return *n;
}

template <class Self, class Traits>
Result<int> DeleteBuilder<Self, Traits>::sqlExec(const Context& ctx) {
  Result<int> n = write::DeleteRows(ctx, this->config_.driver, *this->mutation_);
  this->mutation_->MarkDone();
  if (!n) return Fail(write::MapError(n.error(), Traits::Descriptor()));
  return *n;
}

template <class Self, class Traits>
Error DeleteOneBuilder<Self, Traits>::Exec(const Context& ctx) {
  Result<int> n = delete_.Exec(ctx);
  if (!n) return n.error();
  if (*n == 0) return NewNotFoundError(std::string(Traits::Descriptor().label));
  return {};
}

template <class Self, class Traits>
void DeleteOneBuilder<Self, Traits>::ExecX(const Context& ctx) {
  if (Error err = Exec(ctx)) Fatal(err.Message());
}

}  // namespace vantrel::entity
