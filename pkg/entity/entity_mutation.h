// The change set of one entity over its traits: the generic change set bound
// to the entity's descriptor and record, with its typed id, IDs, the two
// old-value loaders (of a known record, and by id with a run-once guard) and
// the construction with options. The typed change sets (BaseTimeMutation,
// ...) derive from it and add the per-field names.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "pkg/entity/change_set.h"
#include "pkg/entity/config.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/op.h"
#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/query_traits.h"
#include "pkg/entity/record.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::entity {

namespace write {

// Field `field` of a record value, as a Value of the member's own type.
template <class Traits>
Value RecordField(const Value& record, size_t field) {
  const auto& rec = std::get<std::shared_ptr<typename Traits::Record>>(record);
  return record::WithBinding<Traits>(field + 1, [&](auto member) -> Value {
    using M = typename record::MemberOf<decltype(member)>::type;
    if constexpr (std::is_same_v<M, std::optional<Uuid>>) {  // a foreign key, never a field
      return (*rec).*member ? Value(*((*rec).*member)) : Value();
    } else {
      return Value(std::in_place_type<M>, (*rec).*member);
    }
  });
}

}  // namespace write

// The member of Client and Tx that holds the client of the entity with these
// traits, and the clients that hold one (entity_client.h).
template <class Traits>
struct ClientMember;
template <class C, class Traits>
concept HoldsEntityClient = std::is_base_of_v<ClientMember<Traits>, C>;

// The per-entity client of a client (Client or Tx) that serves Traits
// (entity_client.h).
template <class Traits, HoldsEntityClient<Traits> C>
typename Traits::Client& EntityClientOf(C& client);

template <class Traits>
class EntityMutation : public ChangeSet {
 public:
  using Id = IdOf<Traits>;
  using Record = typename Traits::Record;

  EntityMutation(entity::config config, entity::Op op)
      : ChangeSet(Traits::Descriptor(), &write::RecordField<Traits>, std::move(config), op) {}

  // The targeted id, when one is set.
  std::optional<Id> ID() const {
    std::optional<Value> v = IDValue();
    if (!v) return std::nullopt;
    return std::get<Id>(*v);
  }

  // The ids of the rows the change set targets: the id of an update-one or
  // delete-one that holds one (nothing is read); else, for updates and
  // deletes, the ids of the rows its predicates select.
  Result<std::vector<Id>> IDs(const Context& ctx) const;

  // Appends the entity's filters (Where: its own filters or plain
  // functions) or plain functions over the selector (WhereP), in order.
  template <predicate::FilterOf<Traits>... P>
  void Where(P&&... predicates) {
    WhereP(predicate::Of<Traits>(std::forward<P>(predicates)).Func()...);
  }
  template <class... P>
  void WhereP(P&&... predicates) {
    AddPredicates(std::vector<Predicate>{std::forward<P>(predicates)...});
  }
};

// An option applied to a new change set.
template <class M>
using MutationOption = std::function<void(M&)>;

// A new change set with the configuration and kind, then the options in order.
template <class Traits>
std::shared_ptr<typename Traits::Mutation> NewMutation(
    entity::config config, Op op, const std::vector<MutationOption<typename Traits::Mutation>>& options = {}) {
  auto m = std::make_shared<typename Traits::Mutation>(std::move(config), op);
  for (const auto& option : options) option(*m);
  return m;
}

// The id of `record`, read at every use, and a loader that returns the
// record itself without reading anything.
template <class Traits>
MutationOption<typename Traits::Mutation> WithRecord(std::shared_ptr<typename Traits::Record> record) {
  return [record = std::move(record)](typename Traits::Mutation& m) {
    m.BindIDValue([record] { return Value((*record).*std::get<0>(Traits::kMembers)); });
    m.SetOldLoader([record](const Context&, const ChangeSet&) -> Result<Value> { return Value(record); });
  };
}

// The id, and a loader that reads the row once through the entity client's
// Get (on the change set's configuration, so inside its transaction); a
// first call after the change set ran fails. Every call returns the first
// call's result, also to concurrent callers.
template <class Traits>
MutationOption<typename Traits::Mutation> WithID(IdOf<Traits> id) {
  return [id](typename Traits::Mutation& m) {
    m.SetIDValue(Value(id));
    struct Once {
      std::once_flag flag;
      Result<Value> row;
    };
    auto once = std::make_shared<Once>();
    m.SetOldLoader([once, id](const Context& ctx, const ChangeSet& self) -> Result<Value> {
      std::call_once(once->flag, [&] {
        if (self.Done()) {
          once->row = Fail(Error::New("querying old values post mutation is not allowed"));
          return;
        }
        auto client = self.Client();
        auto rec = EntityClientOf<Traits>(*client).Get(ctx, id);
        once->row = rec ? Result<Value>(Value(std::move(*rec))) : Result<Value>(Fail(rec.error()));
      });
      return once->row;
    });
  };
}

}  // namespace vantrel::entity
