// The per-entity clients: each holds nothing but a copy of the configuration
// and reaches its entity's entries of the shared hook and interceptor lists.
// One template over the entity's traits; the typed clients (<entity>_client.h)
// name it, and Client and Tx hold one of each, under the entity's name,
// through the entities' ClientMember.
#pragma once

#include <array>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/entities.h"
#include "pkg/entity/entity_mutation.h"
#include "pkg/entity/hook.h"
#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/query_traits.h"
#include "pkg/entity/type_name.h"
#include "pkg/entity/write_steps.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/fatal.h"
#include "platform/go_text.h"

namespace vantrel::entity {

namespace write {
template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

// What MapCreateBulk takes as a list: any sized range but a fixed-size
// array or a text.
template <class L>
concept ListValue = std::ranges::sized_range<const L> && !std::is_array_v<L> && !IsStdArray<L>::value &&
                    !std::is_same_v<L, std::string> && !std::is_same_v<L, std::string_view>;
}  // namespace write

template <class Traits>
class EntityClient {
 public:
  explicit EntityClient(entity::config c) : config(std::move(c)) {}

  // Appends to the entity's hook list, in the given order; builders made
  // afterwards see them.
  void Use(const std::vector<Hook>& hs) {
    auto& list = config.hooks->template Of<Traits>();
    list.insert(list.end(), hs.begin(), hs.end());
  }
  // Appends to the entity's interceptor list; queries made afterwards see them.
  void Intercept(const std::vector<Interceptor>& is) {
    auto& list = config.inters->template Of<Traits>();
    list.insert(list.end(), is.begin(), is.end());
  }
  // The current lists.
  std::vector<Hook> Hooks() const { return config.hooks->template Of<Traits>(); }
  std::vector<Interceptor> Interceptors() const { return config.inters->template Of<Traits>(); }

  // Query path: a new query of the entity on the configuration, and the one
  // row with the id (Only of the query: NotFoundError with the label when
  // there is none); GetX stops the process on an error.
  typename Traits::Query Query() const { return typename Traits::Query(config); }
  Result<std::shared_ptr<typename Traits::Record>> Get(const Context& ctx, const IdOf<Traits>& id) const;
  std::shared_ptr<typename Traits::Record> GetX(const Context& ctx, const IdOf<Traits>& id) const;

  // Write path: the builders, each with the configuration, the current hook
  // list and a new change set of its kind, and the running of a change set.
  typename Traits::Create Create() const;
  typename Traits::CreateBulk CreateBulk(std::vector<typename Traits::Create> builders) const;
  // One create builder per element of `list`, each handed to set(builder,
  // index) in index order. A value that is no list gives a bulk builder
  // whose Save fails with the wrong-type message naming the value's type.
  template <class List, class F>
  typename Traits::CreateBulk MapCreateBulk(const List& list, F&& set) const {
    if constexpr (write::ListValue<List>) {
      const size_t n = std::ranges::size(list);
      std::vector<typename Traits::Create> builders;
      builders.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        builders.push_back(Create());
        set(builders.back(), i);
      }
      return CreateBulk(std::move(builders));
    } else {
      return typename Traits::CreateBulk(Errorf("calling to {}Client.MapCreateBulk with wrong type {}, need slice",
                                                Traits::Descriptor().type_name, TypeNameOf<List>()));
    }
  }
  typename Traits::Update Update() const;
  // The update-one of a record: the row of the id the record holds when the
  // builder saves; its old values are the record's.
  typename Traits::UpdateOne UpdateOne(std::shared_ptr<typename Traits::Record> record) const;
  typename Traits::UpdateOne UpdateOneID(const IdOf<Traits>& id) const;
  typename Traits::Delete Delete() const;
  typename Traits::DeleteOne DeleteOne(const std::shared_ptr<typename Traits::Record>& record) const;
  typename Traits::DeleteOne DeleteOneID(const IdOf<Traits>& id) const;
  // Runs the change set by its kind: the record of a create or update-one,
  // the row count of an update or delete (a delete-one that matched no row
  // gives 0).
  Result<Value> mutate(const Context& ctx, const std::shared_ptr<typename Traits::Mutation>& m) const;

  entity::config config;

 private:
  template <class R>
  static Result<Value> AsValue(Result<R> r) {
    if (!r) return Fail(r.error());
    return hook::ToValue(std::move(*r));
  }
};

// ClientMember<Traits> (declared in entity_mutation.h) is the member of
// Client and Tx that holds the entity's client under the entity's name
// (BaseTime, Chunk, ...); each entity specialises it beside its typed client,
// with a constructor from the configuration and get().

// One ClientMember per entity of the list: the per-entity clients of Client
// and Tx, each made with the configuration.
template <class L>
struct EntityClients;
template <class... E>
struct EntityClients<TypeList<E...>> : ClientMember<typename E::Traits>... {
  explicit EntityClients(const entity::config& c) : ClientMember<typename E::Traits>(c)... {}
};

// The per-entity client of a client (Client or Tx) that serves Traits; an
// entity that is not listed fails to compile.
template <class Traits, HoldsEntityClient<Traits> C>
typename Traits::Client& EntityClientOf(C& client) {
  return static_cast<ClientMember<Traits>&>(client).get();
}

}  // namespace vantrel::entity
