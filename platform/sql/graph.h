// Graph operations over tables of nodes and the edges between them: create,
// batch create, update, update of one node with its read-back, delete, query
// and count from specs, and the graph steps of one edge with the
// selections built from them. Knows tables and columns only, no entity.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/builder.h"
#include "platform/sql/driver.h"
#include "platform/sql/scan.h"
#include "platform/sql/value.h"

namespace vantrel::sqlrt {

struct IdSpec {
  std::string column{};
  FieldType type = FieldType::kInt64;
  Arg value{};  // monostate: none
};
struct FieldSpec {
  std::string column{};
  FieldType type = FieldType::kString;
  Arg value{};
};

// One-to-many: the foreign key lies in the target table (`table`), pointing
// at the node. Many-to-one: the foreign key lies in the node's own row.
enum class Rel { kO2M, kM2O };

struct EdgeTarget {
  std::vector<Arg> nodes{};  // target ids
  IdSpec id_spec{};          // the target's id column and kind
};
struct EdgeSpec {
  Rel rel = Rel::kO2M;
  bool inverse = false;
  std::string table{};                 // the table that holds the foreign key
  std::vector<std::string> columns{};  // the foreign-key column (one)
  EdgeTarget target{};
};

struct CreateSpec {
  std::string table{};
  IdSpec id{};
  std::vector<FieldSpec> fields{};
  std::vector<EdgeSpec> edges{};
};

// Inserts one row. A many-to-one edge writes the new row's foreign-key
// column; a one-to-many edge links the listed target rows whose foreign key
// is NULL, in one transaction with the insert, and fails with a
// ConstraintError (writing nothing) when fewer were linked. Afterwards
// spec.id.value holds the new id (int64) when it had none.
Error CreateNode(const Context& ctx, Driver& driver, CreateSpec& spec);

// All rows in one INSERT ... VALUES (...), (...) when they share their table
// and column set, have no one-to-many edge and fit the variable limit (the
// ids of rows without one come back through RETURNING); otherwise several
// statements inside one transaction. A failure anywhere writes no row. Each
// spec's id.value is set to its new id when it had none. No spec: nothing
// runs.
Error BatchCreate(const Context& ctx, Driver& driver, std::vector<CreateSpec>& specs);

struct NodeSpec {
  std::string table{};
  std::vector<std::string> columns{};
  IdSpec id{};
};

// Applies filters to the selection of a statement (its WHERE conditions).
using Predicate = std::function<void(Selector&)>;
// One fresh holder per result column, chosen by the column's name.
using ScanValuesFunc = std::function<Result<std::vector<ScanHolder>>(const std::vector<std::string>& columns)>;
// Takes one row's filled holders.
using AssignFunc = std::function<Error(const std::vector<std::string>& columns, std::vector<ScanHolder>& values)>;

struct FieldMut {
  std::vector<FieldSpec> set{}, add{}, clear{};  // clear: value unused
};
struct EdgeMut {
  std::vector<EdgeSpec> add{}, clear{};
};

struct UpdateSpec {
  NodeSpec node{};
  Predicate predicate{};
  FieldMut fields{};
  EdgeMut edges{};
  std::vector<std::function<void(UpdateBuilder&)>> modifiers{};
  ScanValuesFunc scan_values{};  // update-one only
  AssignFunc assign{};           // update-one only
};

// Updates the rows that the predicate selects (every row without one) and
// returns their number.
//
// A column with several entries gets one assignment: a set wins over a
// clear; set + add writes the set value plus the increment; clear + add
// writes the increment alone; an add alone writes COALESCE(col, 0) + d.
// Integer results wrap around in the width of the add entry's kind: 32 bits
// for kUint32 (the stored value stays in 0..2^32-1), 64 bits otherwise
// (never overflowing into a floating-point value). Many-to-one edges write the row's own
// foreign-key column (clears, then adds, so an add wins). Modifiers run on
// the UPDATE after the field entries. One-to-many edges run after the
// update on the target table: clears first (the listed targets that point at
// an updated row, or every row pointing at one), then adds, which link only
// targets whose foreign key is NULL, fail with a ConstraintError when fewer
// were linked, and are refused for more than one updated row. With edges the
// statements run in one transaction. Nothing to assign once the modifiers
// ran and no one-to-many edge: no statement, 0.
Result<int> UpdateNodes(const Context& ctx, Driver& driver, UpdateSpec& spec);

// Updates the one row whose id is node.id.value (and that satisfies the
// predicate), then reads it back by its id alone with node.columns into
// scan_values / assign, all in one transaction that is rolled back on any
// error. NotFoundError when the id has no row or the predicate excluded it;
// with nothing to write into the row itself no UPDATE runs (a predicate is
// then checked by a query), but the row is still read back.
Error UpdateNode(const Context& ctx, Driver& driver, UpdateSpec& spec);

struct DeleteSpec {
  NodeSpec node{};
  Predicate predicate{};
};
// Deletes the rows that the predicate selects (every row without one) and
// returns their number.
Result<int> DeleteNodes(const Context& ctx, Driver& driver, DeleteSpec& spec);

struct QuerySpec {
  NodeSpec node{};
  std::shared_ptr<Selector> from{};  // the rows to start from, or none: the node's table
  bool unique = false;
  std::optional<int64_t> limit{}, offset{};
  Predicate predicate{};
  std::function<void(Selector&)> order{};
  std::vector<std::function<void(Selector&)>> modifiers{};
  ScanValuesFunc scan_values{};
  AssignFunc assign{};
  // When set, takes every result row itself in place of scan_values and
  // assign: for a caller that copies rows into its records without holders
  // made per row.
  RowFunc read{};
};

// SELECT node.columns (qualified) FROM the table or `from`; then, in this
// order, the modifiers, the predicate, the order, the offset and limit (an
// offset alone reads every row after it), DISTINCT when unique. Per row:
// scan_values for the result columns, ScanColumn into each holder (an
// AnyHolder takes the driver's own type), then assign, in row order; or
// `read` alone when it is set. The first error ends the query and is
// returned.
Error QueryNodes(const Context& ctx, Driver& driver, QuerySpec& spec);

// The number of rows QueryNodes would read with the same spec (modifiers,
// predicate, offset and limit apply; the order does not): COUNT(*), or
// COUNT(DISTINCT col) when unique over one column (node.columns, or the id
// column when empty); several unique columns, an offset or a limit count
// the rows of the selection as a sub-select.
Result<int> CountNodes(const Context& ctx, Driver& driver, QuerySpec& spec);

// One edge between two tables: from a node (table, its id column, the id
// value) to the nodes of another table (table, id column) over the edge
// whose foreign key lies in edge.table (edge.columns[0]).
struct StepFrom {
  std::string table{}, column{};
  Arg value{};
};
struct StepTo {
  std::string table{}, column{};
};
struct StepEdge {
  Rel rel = Rel::kO2M;
  bool inverse = false;
  std::string table{};
  std::vector<std::string> columns{};
};
struct Step {
  StepFrom from{};
  StepTo to{};
  StepEdge edge{};
};
std::shared_ptr<Step> NewStep(StepFrom from, StepTo to, StepEdge edge);

// The rows of `to` linked to the step's from value (selection empty: every
// column; callers select what they need).
std::shared_ptr<Selector> Neighbors(std::string_view dialect, const Step& step);
// The rows of `to` linked to any row of `from_sel` (a selection of the
// from table); from_sel itself is left unchanged.
std::shared_ptr<Selector> SetNeighbors(std::string_view dialect, const Step& step, const std::shared_ptr<Selector>& from_sel);
// Restricts `s` (a selection of the from table) to rows that have a
// neighbour satisfying `pred` (applied to a selection of the to table).
void HasNeighborsWith(Selector& s, const Step& step, const std::function<void(Selector&)>& pred);

}  // namespace vantrel::sqlrt
