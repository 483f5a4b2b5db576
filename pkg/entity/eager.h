// Eager loading of one edge over a list of records, for the row fetch: one
// statement per edge carrying every parent id in one bound list (split only
// at the runtime's limit of an IN list), children matched to their parents
// through a hash table keyed by id. Each statement runs on a clone of the
// request, so a request run again restricts nothing from the earlier run.
// Included by the query implementation only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/query.h"
#include "platform/sql/value.h"
#include "platform/uuid.h"

namespace vantrel::entity::eager {

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

// The record's id member and its foreign-key member (the last binding).
template <class Traits>
auto& IdOfRecord(const typename Traits::Record& r) {
  return r.*std::get<0>(Traits::kMembers);
}
template <class Traits>
const std::optional<Uuid>& ForeignKeyOf(const typename Traits::Record& r) {
  constexpr auto member = std::get<record::kBindings<Traits> - 1>(Traits::kMembers);
  static_assert(std::is_same_v<typename record::MemberOf<std::decay_t<decltype(member)>>::type, std::optional<Uuid>>,
                "the last binding of a child entity is its foreign key");
  return r.*member;
}

// "%v" of an id: the UUID's text or the integer in decimal.
template <class Id>
std::string IdText(const Id& id) {
  if constexpr (std::is_same_v<Id, Uuid>) {
    return id.String();
  } else {
    return fmt::format("{}", id);
  }
}

// One-to-many edge I of Parent: every parent's list starts empty; the
// children whose foreign key is one of the parents' ids are appended to
// their parent in the order the child statement returns them.
template <class Parent, size_t I>
Error LoadChildren(const Context& ctx, const std::shared_ptr<QueryState<EdgeTarget<Parent, I>>>& request,
                   std::vector<std::shared_ptr<typename Parent::Record>>& parents) {
  using Child = EdgeTarget<Parent, I>;
  using ChildQuery = typename Child::Query;
  using Id = IdOf<Parent>;
  constexpr auto member = std::get<I>(Parent::kEdgeMembers);
  const std::string_view column = Parent::Descriptor().edges[I].column;

  std::vector<sqlrt::Arg> ids;
  ids.reserve(parents.size());
  std::unordered_map<Id, typename Parent::Record*> by_id;
  by_id.reserve(parents.size());
  for (const auto& p : parents) {
    const Id& id = IdOfRecord<Parent>(*p);
    ids.emplace_back(id);
    by_id.insert_or_assign(id, p.get());
    (p->Edges.*member).clear();
  }
  return sqlrt::ForEachInList(ids, [&](std::vector<sqlrt::Arg> piece) -> Error {
    ChildQuery q = ChildQuery(request).Clone();
    q.state()->withFKs = true;
    q.Where(predicate::FieldIn(column, std::move(piece)));
    auto children = q.All(ctx);
    if (!children) return children.error();
    for (auto& c : *children) {
      const std::optional<Uuid>& fk = ForeignKeyOf<Child>(*c);
      if (!fk) {
        return Errorf("foreign-key \"{}\" is nil for node {}", column, IdText(IdOfRecord<Child>(*c)));
      }
      auto it = by_id.find(*fk);
      if (it == by_id.end()) {
        return Errorf("unexpected referenced foreign-key \"{}\" returned {} for node {}", column, fk->String(),
                      IdText(IdOfRecord<Child>(*c)));
      }
      (it->second->Edges.*member).push_back(std::move(c));
    }
    return {};
  });
}

// Many-to-one edge I of Child: the distinct foreign keys of the children, in
// order of first occurrence, are read in one statement and each parent is
// set on every child that refers to it. No foreign key: no statement.
template <class Child, size_t I>
Error LoadOwners(const Context& ctx, const std::shared_ptr<QueryState<EdgeTarget<Child, I>>>& request,
                 std::vector<std::shared_ptr<typename Child::Record>>& children) {
  using Parent = EdgeTarget<Child, I>;
  using ParentQuery = typename Parent::Query;
  constexpr auto member = std::get<I>(Child::kEdgeMembers);
  const std::string_view column = Child::Descriptor().edges[I].column;

  std::vector<sqlrt::Arg> ids;
  std::unordered_map<Uuid, std::vector<typename Child::Record*>> by_fk;
  for (const auto& c : children) {
    const std::optional<Uuid>& fk = ForeignKeyOf<Child>(*c);
    if (!fk) continue;
    auto [it, inserted] = by_fk.try_emplace(*fk);
    if (inserted) ids.emplace_back(*fk);
    it->second.push_back(c.get());
  }
  if (ids.empty()) return {};
  return sqlrt::ForEachInList(ids, [&](std::vector<sqlrt::Arg> piece) -> Error {
    ParentQuery q = ParentQuery(request).Clone();
    q.Where(predicate::FieldIn("id", std::move(piece)));
    auto owners = q.All(ctx);
    if (!owners) return owners.error();
    for (auto& o : *owners) {
      const Uuid& id = IdOfRecord<Parent>(*o);
      auto it = by_fk.find(id);
      if (it == by_fk.end()) return Errorf("unexpected foreign-key \"{}\" returned {}", column, id.String());
      for (typename Child::Record* c : it->second) c->Edges.*member = o;
    }
    return {};
  });
}

// Loads edge I of E over the records, by the edge's kind.
template <class E, size_t I>
Error LoadEdge(const Context& ctx, const std::shared_ptr<QueryState<EdgeTarget<E, I>>>& request,
               std::vector<std::shared_ptr<typename E::Record>>& nodes) {
  using M = typename record::MemberOf<std::decay_t<decltype(std::get<I>(E::kEdgeMembers))>>::type;
  if constexpr (IsList<M>::value) {
    return LoadChildren<E, I>(ctx, request, nodes);
  } else {
    return LoadOwners<E, I>(ctx, request, nodes);
  }
}

}  // namespace vantrel::entity::eager
