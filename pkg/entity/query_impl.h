// The definitions of the generic query builder (query.h) and the edge queries
// of records and clients. Included only by the four typed query files, which
// instantiate the builder for their entity; everyone else links to those.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pkg/entity/eager.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/query.h"
#include "pkg/entity/record.h"
#include "pkg/entity/row_reader.h"
#include "pkg/entity/select.h"
#include "platform/fatal.h"
#include "platform/go_text.h"

namespace vantrel::entity {
namespace query {

inline constexpr std::string_view kIdColumn = "id";
// The limit the selection of a scan gets with an offset and no limit of its own.
inline constexpr int64_t kOffsetOnlyLimit = 2147483647;

// Turns a failed result into a stop of the program, for the X forms that have no error to return.
// The second line dereferences the result, so this relies on Fatal not returning.
template <class T>
T OrFatal(Result<T> r) {
  if (!r) Fatal(r.error().Message());
  return std::move(*r);
}

// The step from the id column of E's table to the id column of edge I's
// table, with `value` as the from value.
template <class E, size_t I>
std::shared_ptr<sqlrt::Step> EdgeStep(sqlrt::Arg value) {
  const EntityDescriptor& d = E::Descriptor();
  const EdgeDescriptor& e = d.edges[I];
  return sqlrt::NewStep(
      sqlrt::StepFrom{.table = std::string(d.table), .column = std::string(kIdColumn), .value = std::move(value)},
      sqlrt::StepTo{.table = std::string(EdgeTarget<E, I>::Descriptor().table), .column = std::string(kIdColumn)},
      sqlrt::StepEdge{.rel = e.rel, .inverse = e.inverse, .table = std::string(e.table),
                      .columns = {std::string(e.column)}});
}

}  // namespace query

template <class Traits>
auto QueryBuilder<Traits>::Clone() const -> Self {
  // A default-built query has no state, and its clone is just as empty.
  if (!state_) return Self();
  auto s = std::make_shared<State>();
  s->config = state_->config;
  // A deep copy: sharing the pointer would let a Limit or Select on the clone change the source as
  // well.
  s->ctx = std::make_shared<QueryContext>(*state_->ctx);
  s->order = state_->order;
  s->inters = state_->inters;
  s->predicates = state_->predicates;
  // Wraps the state of a requested edge's child query in a temporary query and clones that, which
  // repeats for the edges nested below it. An edge that was not requested stays null.
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(s->with) =
          std::get<I>(state_->with)
              ? typename EdgeTarget<Traits, I>::Query(std::get<I>(state_->with)).Clone().state()
              : nullptr),
     ...);
  }(std::make_index_sequence<kEdgeCount<Traits>>{});
  s->modifiers = state_->modifiers;
  s->sql = state_->sql ? state_->sql->Clone() : nullptr;
  // The path function is copied, but what it captured is shared: a clone of a traversal still
  // reads the same source query, including filters added to that source later.
  s->path = state_->path;
  return Self(std::move(s));
}

template <class Traits>
auto QueryBuilder<Traits>::Select(std::vector<std::string> fields) -> SelectType {
  std::vector<std::string>& f = state_->ctx->fields;
  // Appends to the fields already chosen, while GroupByFields replaces them.
  f.insert(f.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
  return SelectType(self());
}

template <class Traits>
auto QueryBuilder<Traits>::GroupByFields(std::vector<std::string> fields) -> GroupByType {
  state_->ctx->fields = std::move(fields);
  return GroupByType(self());
}

template <class Traits>
auto QueryBuilder<Traits>::First(const Context& ctx) -> Result<RecordPtr> {
  // The limit is written to the builder and stays there, so a later All on the same builder also
  // returns at most one record.
  Limit(1);
  // The name must be attached before All runs. All calls setContextOp too, finds a query context
  // in place and so leaves "First" standing.
  Result<Records> nodes = All(setContextOp(ctx, state_->ctx, kOpFirst));
  if (!nodes) return Fail(nodes.error());
  if (nodes->empty()) return Fail(NewNotFoundError(std::string(Traits::Descriptor().label)));
  return std::move(nodes->front());
}

template <class Traits>
auto QueryBuilder<Traits>::FirstX(const Context& ctx) -> RecordPtr {
  Result<RecordPtr> node = First(ctx);
  if (!node) {
    // Only a missing row becomes null; any other error, such as an unknown order column, stops the
    // program.
    if (IsNotFound(node.error())) return nullptr;
    Fatal(node.error().Message());
  }
  return std::move(*node);
}

template <class Traits>
auto QueryBuilder<Traits>::FirstID(const Context& ctx) -> Result<Id> {
  // The same steps as First, but through IDs, so besides the limit the id column also stays
  // selected on this builder.
  Limit(1);
  Result<std::vector<Id>> ids = IDs(setContextOp(ctx, state_->ctx, kOpFirstID));
  if (!ids) return Fail(ids.error());
  if (ids->empty()) return Fail(NewNotFoundError(std::string(Traits::Descriptor().label)));
  return ids->front();
}

template <class Traits>
auto QueryBuilder<Traits>::FirstIDX(const Context& ctx) -> Id {
  Result<Id> id = FirstID(ctx);
  if (!id) {
    // The zero id stands for no row here, so a caller can't tell it from a stored row whose id is
    // zero.
    if (IsNotFound(id.error())) return Id{};
    Fatal(id.error().Message());
  }
  return *id;
}

template <class Traits>
auto QueryBuilder<Traits>::Only(const Context& ctx) -> Result<RecordPtr> {
  // Two rows are enough to tell one match from several without reading the rest: 0 rows give not
  // found, 1 is the answer, 2 mean not singular.
  Limit(2);
  Result<Records> nodes = All(setContextOp(ctx, state_->ctx, kOpOnly));
  if (!nodes) return Fail(nodes.error());
  switch (nodes->size()) {
    case 1:
      return std::move(nodes->front());
    case 0:
      return Fail(NewNotFoundError(std::string(Traits::Descriptor().label)));
    default:
      return Fail(NewNotSingularError(std::string(Traits::Descriptor().label)));
  }
}

template <class Traits>
auto QueryBuilder<Traits>::OnlyX(const Context& ctx) -> RecordPtr {
  return query::OrFatal(Only(ctx));
}

template <class Traits>
auto QueryBuilder<Traits>::OnlyID(const Context& ctx) -> Result<Id> {
  Limit(2);
  Result<std::vector<Id>> ids = IDs(setContextOp(ctx, state_->ctx, kOpOnlyID));
  if (!ids) return Fail(ids.error());
  switch (ids->size()) {
    case 1:
      return ids->front();
    case 0:
      return Fail(NewNotFoundError(std::string(Traits::Descriptor().label)));
    default:
      return Fail(NewNotSingularError(std::string(Traits::Descriptor().label)));
  }
}

template <class Traits>
auto QueryBuilder<Traits>::OnlyIDX(const Context& ctx) -> Id {
  return query::OrFatal(OnlyID(ctx));
}

template <class Traits>
auto QueryBuilder<Traits>::All(const Context& ctx) -> Result<Records> {
  Context c = setContextOp(ctx, state_->ctx, kOpAll);
  // Runs before the interceptor chain is built, so a failing traverser, a bad field or a broken
  // traversal ends the call before any interceptor's querier is entered.
  if (Error err = prepareQuery(c)) return Fail(err);
  Querier all = [](const Context& qctx, Query& q) -> Result<std::any> {
    // An interceptor may pass on a query other than the one it was given, so the innermost querier
    // checks the type before it uses the query's private methods.
    auto* typed = dynamic_cast<Self*>(&q);
    if (typed == nullptr) return Fail(UnexpectedQueryType(q));
    Result<Records> nodes = typed->sqlAll(qctx);
    if (!nodes) return Fail(nodes.error());
    return std::any(std::move(*nodes));
  };
  // The result travels through the chain as std::any. withInterceptors turns it back into records
  // and reports an error if an interceptor returned another type.
  return withInterceptors<Records>(c, self(), std::move(all), state_->inters);
}

template <class Traits>
auto QueryBuilder<Traits>::AllX(const Context& ctx) -> Records {
  return query::OrFatal(All(ctx));
}

template <class Traits>
auto QueryBuilder<Traits>::IDs(const Context& ctx) -> Result<std::vector<Id>> {
  // Several source rows can lead to the same target row. sqlQuery adds DISTINCT only for an
  // explicit flag, so a traversal must set it here; a choice the caller made, even false, is kept.
  if (!state_->ctx->unique && state_->path) Unique(true);
  Context c = setContextOp(ctx, state_->ctx, kOpIDs);
  std::vector<Id> ids;
  // Adds "id" to the builder's fields for good: an All on the same builder afterwards fills in the
  // ids and whatever else was selected, not the full record.
  if (Error err = Select(std::string(query::kIdColumn)).Scan(c, &ids)) return Fail(err);
  return ids;
}

template <class Traits>
auto QueryBuilder<Traits>::IDsX(const Context& ctx) -> std::vector<Id> {
  return query::OrFatal(IDs(ctx));
}

template <class Traits>
Result<int64_t> QueryBuilder<Traits>::Count(const Context& ctx) {
  Context c = setContextOp(ctx, state_->ctx, kOpCount);
  // Count goes through the same preparation as All, so traversers run, fields are checked and the
  // source of a traversal is resolved here too.
  if (Error err = prepareQuery(c)) return Fail(err);
  Querier count = [](const Context& qctx, Query& q) -> Result<std::any> {
    auto* typed = dynamic_cast<Self*>(&q);
    if (typed == nullptr) return Fail(UnexpectedQueryType(q));
    Result<int64_t> n = typed->sqlCount(qctx);
    if (!n) return Fail(n.error());
    return std::any(*n);
  };
  return withInterceptors<int64_t>(c, self(), std::move(count), state_->inters);
}

template <class Traits>
int64_t QueryBuilder<Traits>::CountX(const Context& ctx) {
  return query::OrFatal(Count(ctx));
}

template <class Traits>
Result<bool> QueryBuilder<Traits>::Exist(const Context& ctx) {
  // Looks for one id instead of counting. Attaching the name first keeps FirstID from recording
  // its own, and the limit of one and the id field remain on the builder.
  Result<Id> id = FirstID(setContextOp(ctx, state_->ctx, kOpExist));
  if (id) return true;
  if (IsNotFound(id.error())) return false;
  // The original error is wrapped, not replaced, so callers can still find a ValidationError
  // inside it.
  return Fail(Errorf("{}check existence: {}", kErrorPrefix, id.error()));
}

template <class Traits>
bool QueryBuilder<Traits>::ExistX(const Context& ctx) {
  return query::OrFatal(Exist(ctx));
}

// Gets the builder ready for one run: traversers first, then the field check, then the source
// selection. The first error ends it. Traversers receive this query itself and may change it, so
// the later steps must come after them to see those changes.
template <class Traits>
Error QueryBuilder<Traits>::prepareQuery(const Context& ctx) {
  for (const Interceptor& inter : state_->inters) {
    // An entry needs at least one of the two callbacks; one that only traverses or only intercepts
    // is accepted.
    if (!inter.intercept && !inter.traverse) {
      return Error::New(fmt::format("{}uninitialized interceptor (forgotten import entity/runtime?)", kErrorPrefix));
    }
    if (inter.traverse) {
      if (Error err = inter.traverse(ctx, *this)) return err;
    }
  }
  for (const std::string& f : state_->ctx->fields) {
    if (!ValidColumn(Traits::Descriptor(), f)) {
      return NewValidationError(f, Errorf("{}invalid field {} for query", kErrorPrefix, go_text::Quote(f)));
    }
  }
  // The path is evaluated again on each run and overwrites the previous selection, so changes made
  // to the source query or record in between are picked up.
  if (state_->path) {
    Result<std::shared_ptr<sqlrt::Selector>> prev = state_->path(ctx);
    if (!prev) return prev.error();
    state_->sql = std::move(*prev);
  }
  return {};
}

// Describes the query for the node functions that sqlAll and sqlCount call. It must follow
// prepareQuery, which fills in the source selection.
template <class Traits>
sqlrt::QuerySpec QueryBuilder<Traits>::querySpec() const {
  const EntityDescriptor& d = Traits::Descriptor();
  const QueryContext& qc = *state_->ctx;
  sqlrt::QuerySpec spec;
  spec.node.table = std::string(d.table);
  spec.node.id = sqlrt::IdSpec{.column = std::string(query::kIdColumn), .type = d.id_type, .value = {}};
  if (qc.fields.empty()) {
    spec.node.columns.assign(d.columns.begin(), d.columns.end());
  } else {
    spec.node.columns.reserve(qc.fields.size() + 1);
    // The id comes first and is skipped in the loop, so records get their ID and the column
    // appears once: fields {"name", "id"} give the columns {"id", "name"}.
    spec.node.columns.emplace_back(query::kIdColumn);
    for (const std::string& f : qc.fields) {
      if (f != query::kIdColumn) spec.node.columns.push_back(f);
    }
  }
  spec.from = state_->sql;
  // Without an explicit choice, a traversal is unique and a plain query is not.
  spec.unique = qc.unique ? *qc.unique : static_cast<bool>(state_->path);
  if (!state_->predicates.empty()) {
    // The function holds a share of the state, so the predicates it reads outlive this call. The
    // order function below does the same.
    spec.predicate = [st = state_](sqlrt::Selector& s) {
      for (const PredicateFunc& p : st->predicates) p(s);
    };
  }
  spec.limit = qc.limit;
  spec.offset = qc.offset;
  if (!state_->order.empty()) {
    spec.order = [st = state_](sqlrt::Selector& s) {
      for (const OrderFunc& o : st->order) o(s);
    };
  }
  return spec;
}

// Builds the selection itself, for use as the source of a traversal. Unlike querySpec it takes the
// chosen fields as they stand, without adding the id, and treats an unset unique flag as false.
template <class Traits>
std::shared_ptr<sqlrt::Selector> QueryBuilder<Traits>::sqlQuery(const Context& /*ctx*/) const {
  const EntityDescriptor& d = Traits::Descriptor();
  const QueryContext& qc = *state_->ctx;
  std::vector<std::string> columns =
      qc.fields.empty() ? std::vector<std::string>(d.columns.begin(), d.columns.end()) : qc.fields;
  std::shared_ptr<sqlrt::Selector> s;
  if (state_->sql) {
    // Work on a copy: the filters and order added below would otherwise pile up in the stored
    // selection.
    s = state_->sql->Clone();
  } else {
    s = sqlrt::Select();
    s->From(std::string(d.table));
  }
  s->Select(s->Columns(columns));
  if (qc.unique && *qc.unique) s->Distinct();
  for (const ModifierFunc& m : state_->modifiers) m(*s);
  for (const PredicateFunc& p : state_->predicates) p(*s);
  for (const OrderFunc& o : state_->order) o(*s);
  if (qc.offset) {
    s->Offset(*qc.offset);
    // SQLite accepts OFFSET only after a LIMIT. An explicit limit must be applied afterwards to
    // win: Offset(10) alone gives limit 2147483647, Offset(10).Limit(5) gives 5.
    s->Limit(query::kOffsetOnlyLimit);
  }
  if (qc.limit) s->Limit(*qc.limit);
  return s;
}

template <class Traits>
auto QueryBuilder<Traits>::sqlAll(const Context& ctx) -> Result<Records> {
  constexpr size_t kEdges = kEdgeCount<Traits>;
  static_assert(std::tuple_size_v<decltype(Traits::Edges::loadedTypes)> == kEdges);
  Records nodes;
  sqlrt::QuerySpec spec = querySpec();
  // The loaded flags, and whether an owner edge needs the foreign key.
  std::array<bool, kEdges> loaded{};
  bool with_fks = state_->withFKs;
  // A requested edge whose member is a single record, not a list, is linked by a foreign key on
  // this table's own rows, so that column must be read for the loader to find the owner.
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((loaded[I] = std::get<I>(state_->with) != nullptr,
      with_fks = with_fks || (loaded[I] && !eager::IsList<typename record::MemberOf<
                                               std::decay_t<decltype(std::get<I>(Traits::kEdgeMembers))>>::type>::value)),
     ...);
  }(std::make_index_sequence<kEdges>{});
  if (with_fks) {
    for (std::string_view fk : Traits::Descriptor().foreign_keys) spec.node.columns.emplace_back(fk);
  }
  // A new record per row with the configuration and the loaded flags, then
  // the row copy.
  RowReader<Traits> reader;
  // The callback refers to locals of this function, so the spec must not be kept beyond this call.
  spec.read = [&](const sqlrt::Row& row) -> Error {
    auto& rec = nodes.emplace_back(std::make_shared<Record>());
    rec->config = state_->config;
    rec->Edges.loadedTypes = loaded;
    return reader.Read(row, *rec);
  };
  spec.modifiers = state_->modifiers;
  if (Error err = sqlrt::QueryNodes(ctx, *state_->config.driver, spec)) return Fail(err);
  // With no records there is nothing to attach edges to, so the edge queries are skipped.
  if (nodes.empty()) return nodes;
  Error err;
  // Loads the requested edges in index order. Once one fails, the remaining ones are passed over
  // and its error is returned instead of the records.
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((err || !std::get<I>(state_->with) ? void() : void(err = eager::LoadEdge<Traits, I>(ctx, std::get<I>(state_->with), nodes))),
     ...);
  }(std::make_index_sequence<kEdges>{});
  if (err) return Fail(err);
  return nodes;
}

template <class Traits>
Result<int64_t> QueryBuilder<Traits>::sqlCount(const Context& ctx) {
  const QueryContext& qc = *state_->ctx;
  sqlrt::QuerySpec spec = querySpec();
  spec.modifiers = state_->modifiers;
  // Replaces the column list of querySpec, so the id it adds is not counted along with the chosen
  // fields.
  spec.node.columns = qc.fields;
  // With chosen fields only an explicit flag makes the count distinct; without them the default of
  // querySpec stands, which is distinct for a traversal.
  if (!qc.fields.empty()) spec.unique = qc.unique && *qc.unique;
  Result<int> n = sqlrt::CountNodes(ctx, *state_->config.driver, spec);
  if (!n) return Fail(n.error());
  return static_cast<int64_t>(*n);
}

template <class Traits>
std::string QueryBuilder<Traits>::TypeName() const {
  return fmt::format("*entity.{}Query", Traits::Descriptor().type_name);
}

template <class Traits>
template <size_t I>
auto QueryBuilder<Traits>::WithEdge(std::vector<std::function<void(typename EdgeTarget<Traits, I>::Query&)>> opts)
    -> Self& {
  typename EdgeTarget<Traits, I>::Query child(state_->config);
  for (const auto& opt : opts) {
    if (opt) opt(child);
  }
  // Stores the child's state, not a copy of its settings at this moment. Requesting the same edge
  // again replaces the earlier child query.
  std::get<I>(state_->with) = child.state();
  return self();
}

template <class Traits>
template <size_t I>
auto QueryBuilder<Traits>::QueryEdge() const -> typename EdgeTarget<Traits, I>::Query {
  typename EdgeTarget<Traits, I>::Query q(state_->config);
  // The source shares its state with this builder and is evaluated when the target is prepared, so
  // filters added to the source in between still count. Chained traversals resolve recursively,
  // the first source innermost. The lambda is mutable because preparing changes the source.
  q.state()->path = [source = Self(state_)](const Context& ctx) mutable -> Result<std::shared_ptr<sqlrt::Selector>> {
    if (Error err = source.prepareQuery(ctx)) return Fail(err);
    std::shared_ptr<sqlrt::Selector> from = source.sqlQuery(ctx);
    // An error recorded while building the source, such as an unknown order column, has to end the
    // traversal here, before it becomes part of a larger selection.
    if (Error err = from->Err()) return Fail(err);
    // No from value: the starting rows come from the source selection.
    std::shared_ptr<sqlrt::Step> step = query::EdgeStep<Traits, I>({});
    return sqlrt::SetNeighbors(source.state()->config.driver->Dialect(), *step, from);
  };
  return q;
}

// The query of edge I from one record, on the configuration `c`: the rows
// linked to the record's id as it is when the query runs. A record that no
// shared pointer holds is read now instead.
template <class Traits, size_t I>
typename EdgeTarget<Traits, I>::Query RecordEdgeQuery(const entity::config& c, const typename Traits::Record& rec) {
  typename EdgeTarget<Traits, I>::Query q(c);
  // Holding the record keeps it alive as long as the query. For a record outside any shared
  // pointer the lock gives null, and the copies of its id and driver taken below are used.
  std::shared_ptr<const typename Traits::Record> held = rec.weak_from_this().lock();
  IdOf<Traits> id_now = eager::IdOfRecord<Traits>(rec);
  std::shared_ptr<sqlrt::Driver> driver_now = rec.config.driver;
  q.state()->path = [held, id_now, driver_now](const Context&) -> Result<std::shared_ptr<sqlrt::Selector>> {
    const auto& id = held ? eager::IdOfRecord<Traits>(*held) : id_now;
    const auto& driver = held ? held->config.driver : driver_now;
    std::shared_ptr<sqlrt::Step> step = query::EdgeStep<Traits, I>(sqlrt::Arg(id));
    // A record without a driver still gets a selection, written in the SQLite dialect.
    return sqlrt::Neighbors(driver ? driver->Dialect() : std::string(sqlrt::kDialectSqlite), *step);
  };
  return q;
}

}  // namespace vantrel::entity
