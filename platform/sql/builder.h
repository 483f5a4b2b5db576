// Building SQL statements: identifier quoting, predicates, the SELECT
// selector and the UPDATE builder that statement modifiers receive.
// Identifiers are always quoted and values always bound as `?` arguments;
// the only text spliced as it is comes from the *Expr* operations, which
// only our own code calls (e.g. "LENGTH(chunk)" or an aggregate).
//
// Column references. Where an operation takes a column (Select, EQ, In,
// OrderBy, GroupBy, ...), it takes either a plain name, which is quoted
// whole ("a b" -> "a b" in double quotes), or a reference that is already
// quoted, as C() and Quote() make it ("t"."id"). Only a well-formed quoted
// reference (one or two quoted identifiers joined by a dot) is taken as it
// is; anything else is quoted, so no caller text can change a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/sql/value.h"

namespace vantrel::sqlrt {

// The identifier in double quotes, an inner double quote doubled: a"b -> "a""b".
std::string Quote(std::string_view identifier);
// A column reference as the statement text holds it: a well-formed quoted
// reference stays as it is, anything else is quoted (see above).
std::string QuoteColumn(std::string_view column);

// A piece of a WHERE clause with its arguments; empty: no condition.
// A predicate built from a selector that carries an error carries it on.
class P {
 public:
  P() = default;
  P(std::string text, Args args) : text_(std::move(text)), args_(std::move(args)) {}

  bool Empty() const { return text_.empty() && !err_; }
  const std::string& Text() const { return text_; }
  const Args& Arguments() const { return args_; }
  const Error& Err() const { return err_; }

  static P WithError(Error err);

 private:
  std::string text_;
  Args args_;
  Error err_;
};

class Selector;

P EQ(std::string col, Arg v);   // col = ?
P NEQ(std::string col, Arg v);  // col <> ?
P GT(std::string col, Arg v);
P GTE(std::string col, Arg v);
P LT(std::string col, Arg v);
P LTE(std::string col, Arg v);
// col IN (?, ...); an empty list matches nothing (FALSE).
P In(std::string col, std::vector<Arg> vs);
// col NOT IN (?, ...); an empty list matches everything (TRUE).
P NotIn(std::string col, std::vector<Arg> vs);
// col IN (SELECT ...); the sub-selection is rendered now.
P InSelect(std::string col, const std::shared_ptr<Selector>& sub);
P IsNull(std::string col);
P NotNull(std::string col);
// The parts joined with AND / OR, each in parentheses; empty parts are
// skipped, and no part at all gives an empty predicate.
P And(std::vector<P> ps);
P Or(std::vector<P> ps);
P Not(P p);
P Exists(const std::shared_ptr<Selector>& sub);
// A raw condition written by our own code, with its arguments.
P ExprP(std::string sql, Args args = {});

// "col ASC" / "col DESC" for OrderBy; the column as in QuoteColumn.
std::string Asc(std::string column);
std::string Desc(std::string column);

// SELECT [DISTINCT] ... FROM t [AS alias] | (sub) AS alias
//   [WHERE ...] [GROUP BY ...] [ORDER BY ...] [LIMIT n] [OFFSET m]
//
// A value: copies are independent (Clone gives a shared copy). A selector
// that carries a recorded error never produces a statement: Query returns
// the error. An offset without a limit is written with SQLite's "no limit"
// (LIMIT -1); a caller that wants a bounded limit with its offset (the
// select and group-by scans use 2147483647) sets it with Limit.
class Selector {
 public:
  Selector() = default;
  explicit Selector(std::vector<std::string> columns) { Select(std::move(columns)); }

  Selector& From(std::string table);
  Selector& FromSelect(std::shared_ptr<Selector> sub, std::string alias);
  Selector& As(std::string alias);
  // The name columns qualify with: the alias when there is one, else the table.
  std::string Table() const;
  // The column qualified by Table(), quoted: "t"."column". A reference that
  // is already quoted is returned as it is.
  std::string C(std::string_view column) const;
  // C() of each column.
  std::vector<std::string> Columns(const std::vector<std::string>& columns) const;

  // Column references (see the top of this file); Select replaces the
  // selection, AppendSelect adds to it.
  Selector& Select(std::vector<std::string> columns);
  Selector& AppendSelect(std::vector<std::string> columns);
  // An expression of our own code, optionally named: expr AS "alias".
  Selector& AppendSelectExpr(std::string expr, Args args = {});
  Selector& AppendSelectExprAs(std::string expr, std::string alias, Args args = {});
  Selector& ClearSelect();
  // The column references of the selection, as the statement writes them;
  // expressions are not among them.
  std::vector<std::string> SelectedColumns() const;

  Selector& Distinct() { return SetDistinct(true); }
  Selector& SetDistinct(bool distinct);
  bool IsDistinct() const { return distinct_; }

  // ANDed with the conditions already there.
  Selector& Where(P p);
  // The WHERE condition so far (empty when there is none).
  const P& WhereP() const { return where_; }

  // A column reference optionally followed by " ASC" or " DESC", as Asc and
  // Desc make it.
  Selector& OrderBy(std::string term);
  // An ordering expression of our own code.
  Selector& OrderExpr(std::string expr, Args args = {});
  Selector& ClearOrder();
  // Column references, appended to the grouping.
  Selector& GroupBy(std::vector<std::string> columns);

  Selector& Limit(int64_t n);
  Selector& Offset(int64_t n);
  std::optional<int64_t> CurrentLimit() const { return limit_; }
  std::optional<int64_t> CurrentOffset() const { return offset_; }

  // Recorded errors; with several, Err joins them.
  Selector& AddError(Error e);
  Error Err() const;

  std::shared_ptr<Selector> Clone() const;

  // The statement text and its arguments; fails with the recorded error(s),
  // or with "too many SQL variables: N" when the statement would carry more
  // than kMaxVariables arguments.
  Result<std::pair<std::string, Args>> Query() const;

 private:
  struct Item {
    std::string text;  // quoted column reference, or an expression
    std::string alias;
    Args args;
    bool expr = false;
  };
  struct Term {
    std::string text;
    Args args;
  };

  // Appends the statement to `sql` and its arguments to `args`.
  void Render(std::string& sql, Args& args) const;

  std::string table_;
  std::shared_ptr<Selector> from_;
  std::string alias_;
  std::vector<Item> selection_;
  bool distinct_ = false;
  P where_;
  std::vector<Term> order_;
  std::vector<std::string> group_;
  std::optional<int64_t> limit_, offset_;
  std::vector<Error> errors_;
};

// A new selector with the given selection (column references).
std::shared_ptr<Selector> Select(std::vector<std::string> columns = {});

// UPDATE "t" SET ... WHERE ...; statement modifiers receive it. One
// assignment per column: setting a column again replaces its assignment.
class UpdateBuilder {
 public:
  explicit UpdateBuilder(std::string table) : table_(std::move(table)) {}

  const std::string& Table() const { return table_; }
  // Columns are plain names of the table (always quoted).
  UpdateBuilder& Set(std::string col, Arg v);
  UpdateBuilder& SetNull(std::string col);
  // col = COALESCE(col, 0) + ?
  UpdateBuilder& Add(std::string col, Arg v);
  // col = expr, an expression of our own code with its arguments.
  UpdateBuilder& SetExpr(std::string col, std::string expr, Args args = {});
  // ANDed with the conditions already there.
  UpdateBuilder& Where(P p);
  // True when there is no assignment.
  bool Empty() const { return sets_.empty(); }

  UpdateBuilder& AddError(Error e);
  Error Err() const;

  // Fails with the recorded error(s), for no assignment, or over kMaxVariables.
  Result<std::pair<std::string, Args>> Query() const;

 private:
  struct Assignment {
    std::string column;
    std::string expr;  // "?" for a plain value
    Args args;
  };
  UpdateBuilder& Assign(std::string col, std::string expr, Args args);

  std::string table_;
  std::vector<Assignment> sets_;
  P where_;
  std::vector<Error> errors_;
};

// "too many SQL variables: N" when `n` exceeds kMaxVariables, else no error.
Error CheckVariables(size_t n);

}  // namespace vantrel::sqlrt
