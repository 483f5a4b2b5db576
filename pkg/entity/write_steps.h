// The descriptor-driven steps of the builders' writes, written once for the
// four entities: the checks in their fixed order, the create, update and
// delete specs handed to the SQL runtime, the mapping of the
// runtime's errors, and the conversion of values and ids.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/entity/change_set.h"
#include "pkg/entity/descriptor.h"
#include "pkg/entity/value.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"
#include "platform/sql/graph.h"
#include "platform/sql/value.h"

namespace vantrel::entity::write {

// A value as the runtime binds it: an enum as its text, uint32 and int32
// as int64, an absent optional as NULL.
sqlrt::Arg ArgOf(const Value& v);
// The id the runtime reported, as the entity's id value; a UUID id takes a
// UUID or its text, anything else fails ("unable to scan type %T into
// UUID").
Result<Value> IdFromArg(const EntityDescriptor& d, const sqlrt::Arg& a);

// True for the zero id of its kind (0, or the nil UUID).
bool IsZeroID(const Value& id);

// The create check: for each field in order, a missing required field, then
// its validator; then each required edge. The first failure, as a
// ValidationError named after the field or edge.
Error CheckCreate(const ChangeSet& m);
// The update check: the validators of the fields that hold a value, in
// order; then a required edge to one row that is cleared and set at once (a
// plain error).
Error CheckUpdate(const ChangeSet& m);
// An update-one without its id: a ValidationError named "id".
Error MissingID(const EntityDescriptor& d);
// The columns to read back: "id", then the selected names (a repeated
// "id" is left out); a name that is no column fails with a ValidationError
// named after it. No selection: every column of the table.
Result<std::vector<std::string>> ReadBackColumns(const EntityDescriptor& d, const std::vector<std::string>& selected);

// The predicates as one filter applying each in order; none for no predicate.
sqlrt::Predicate PredicateOf(const std::vector<ChangeSet::Predicate>& predicates);

// Table, id (the change set's, when set), the fields that hold a value in
// field order, and the edge entries: an edge to one row with its target,
// an edge to many rows with its added ids.
sqlrt::CreateSpec CreateSpecOf(const ChangeSet& m);
// Node (table, every column, id), predicate, the set, increment and clear
// entries of the fields, and the edge entries: clears before adds; an edge
// to many rows sends one clear without ids when it is cleared, else one
// listing the removed ids.
sqlrt::UpdateSpec UpdateSpecOf(const ChangeSet& m);

// Deletes the rows the change set's predicates select. An id list longer
// than one statement may carry is split into several statements, run in
// one transaction.
Result<int> DeleteRows(const Context& ctx, const std::shared_ptr<sqlrt::Driver>& driver, const ChangeSet& m);

// A constraint violation of the runtime becomes a ConstraintError, its
// not-found report a NotFoundError with the entity's label; anything else
// passes unchanged.
Error MapError(const Error& err, const EntityDescriptor& d);

}  // namespace vantrel::entity::write
