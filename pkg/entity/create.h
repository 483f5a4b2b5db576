// The create and bulk-create builders, written once over an entity's traits:
// setters fill the change set, Save applies the registered defaults, runs the
// hook chain and, in the write step, the check, the create spec
// and the insert. The typed builders (BaseTimeCreate, ...) derive from them
// and name the setters.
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
  Result<std::shared_ptr<Record>> Save(const Context& ctx) {
    Defaults();
    return withHooks<std::shared_ptr<Record>>(ctx, [this](const Context& c) { return sqlSave(c); }, *mutation_, hooks_);
  }

  // The steps of Save, also run one by one by the bulk builder.
  // Sets each unset field that has a registered default.
  void Defaults() {
    const EntityDescriptor& d = Traits::Descriptor();
    for (size_t i = 0; i < d.fields.size(); ++i) {
      const FieldDescriptor& f = d.fields[i];
      if (f.default_value != nullptr && !mutation_->FieldAt(i).value) mutation_->SetFieldValue(f.column, f.default_value());
    }
  }
  Error Check() const { return write::CheckCreate(*mutation_); }
  const std::vector<Hook>& Hooks() const { return hooks_; }
  const entity::config& Config() const { return config_; }

 protected:
  using Base::config_;
  using Base::hooks_;
  using Base::mutation_;
  using Base::self;
  using Base::AddEdgeIDs;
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
  Result<std::shared_ptr<Record>> sqlSave(const Context& ctx) {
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

  Result<std::vector<std::shared_ptr<Record>>> Save(const Context& ctx) {
    if (err_) return Fail(err_);
    for (Create& b : builders_) b.Defaults();
    const bool hooked =
        std::any_of(builders_.begin(), builders_.end(), [](const Create& b) { return !b.Hooks().empty(); });
    return hooked ? SaveThroughHooks(ctx) : SaveDirect(ctx);
  }
  std::vector<std::shared_ptr<Record>> SaveX(const Context& ctx) {
    auto r = Save(ctx);
    if (!r) Fatal(r.error().Message());
    return *r;
  }
  Error Exec(const Context& ctx) {
    auto r = Save(ctx);
    return r ? Error() : r.error();
  }
  void ExecX(const Context& ctx) {
    if (Error err = Exec(ctx)) Fatal(err.Message());
  }

  const std::vector<Create>& Builders() const { return builders_; }

 private:
  using MutationType = typename Traits::Mutation;

  // After the batch: the new id of an integer-id row whose record has none
  // yet (UUID ids are the callers'), then the change set points at it.
  void Finish(size_t i, std::vector<sqlrt::CreateSpec>& specs, std::vector<std::shared_ptr<Record>>& records,
              MutationType& m) {
    const EntityDescriptor& d = Traits::Descriptor();
    const sqlrt::Arg& reported = specs[i].id.value;
    if (d.id_type != sqlrt::FieldType::kUuid && !std::holds_alternative<std::monostate>(reported) &&
        write::IsZeroID(write::RecordID<Traits>(*records[i]))) {
      if (Result<Value> id = write::IdFromArg(d, reported)) write::AssignBinding<Traits>(*records[i], 0, *id);
    }
    m.SetIDValue(write::RecordID<Traits>(*records[i]));
    m.MarkDone();
  }

  Error Batch(const Context& ctx, std::vector<sqlrt::CreateSpec>& specs) {
    if (Error err = sqlrt::BatchCreate(ctx, *config_.driver, specs)) return write::MapError(err, Traits::Descriptor());
    return {};
  }

  // With no hooks: the same steps without the chain of mutators.
  Result<std::vector<std::shared_ptr<Record>>> SaveDirect(const Context& ctx) {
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

  // Mutator i checks and specifies builder i, then calls mutator i + 1; the
  // last one writes the batch.
  Result<std::vector<std::shared_ptr<Record>>> SaveThroughHooks(const Context& ctx) {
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

  entity::config config_;
  Error err_;
  std::vector<Create> builders_;
};

}  // namespace vantrel::entity
