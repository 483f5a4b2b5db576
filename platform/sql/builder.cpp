/*
 * Turns chained calls into SQL text with `?` placeholders plus the argument list that fills them.
 * Conditions travel as P values holding text and arguments or an error, and Where folds them into
 * a single condition. A failing step does not break the chain: its error is recorded and comes out
 * of Query, which checks errors first, then builds the text, then counts the arguments.
 * Placeholders are bound by position, so arguments must be appended in the order their `?` appear
 * in the text. Selector quotes column references as they are handed in, UpdateBuilder quotes
 * assigned columns while Query writes them.
 */
#include "platform/sql/builder.h"

#include <fmt/format.h>

namespace vantrel::sqlrt {

namespace {

// Length of the quoted identifier at the start of `s` ("a""b"), or 0 when
// `s` does not start with a well-formed one.
size_t QuotedIdentLength(std::string_view s) {
  if (s.size() < 2 || s[0] != '"') return 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] != '"') continue;
    // A doubled quote is an escaped one and does not end the identifier. For "a""b" the quote at
    // index 2 is followed by another, so both are skipped, and the one at index 5 closes it: the
    // length is 6.
    if (i + 1 < s.size() && s[i + 1] == '"') {
      ++i;
      continue;
    }
    return i + 1;
  }
  // Reached when no closing quote is found, as in "abc without its end or "a"" where the last two
  // quotes form an escaped pair.
  return 0;
}

// One or two quoted identifiers joined by a dot, and nothing else.
bool IsQuotedRef(std::string_view s) {
  const size_t first = QuotedIdentLength(s);
  if (first == 0) return false;
  if (first == s.size()) return true;
  // `first` is below s.size() here, so the index is in range. The text "a"b" fails at this point:
  // its first identifier has length 3 and is followed by b.
  if (s[first] != '.') return false;
  const std::string_view rest = s.substr(first + 1);
  return QuotedIdentLength(rest) == rest.size();
}

// Call this at the same point where the matching text is added, or later arguments shift to the
// wrong placeholders.
void Append(Args& to, const Args& from) { to.insert(to.end(), from.begin(), from.end()); }

// Shared by the six comparison functions, which pass `op` as a literal. The value goes into the
// arguments and leaves just a `?` in the text.
P Compare(std::string col, std::string_view op, Arg v) {
  std::string text = QuoteColumn(col);
  text += ' ';
  text += op;
  text += " ?";
  return P(std::move(text), Args{std::move(v)});
}

P List(std::string col, std::string_view op, std::vector<Arg> vs, std::string_view empty) {
  // With no values the condition is a constant, so the column does not appear in the text and no
  // argument is bound.
  if (vs.empty()) return P(std::string(empty), {});
  std::string text = QuoteColumn(col);
  text.reserve(text.size() + op.size() + 4 + vs.size() * 3);
  text += ' ';
  text += op;
  text += " (?";
  for (size_t i = 1; i < vs.size(); ++i) text += ", ?";
  text += ')';
  return P(std::move(text), std::move(vs));
}

P Join(std::vector<P> ps, std::string_view op) {
  // Points into `ps`, which must not grow or shrink while these pointers are in use.
  std::vector<P*> parts;
  for (P& p : ps) {
    // The first error met replaces the whole combination, so a broken part cannot silently widen
    // or narrow the condition. Errors of later parts are not reported.
    if (p.Err()) return P::WithError(p.Err());
    if (!p.Empty()) parts.push_back(&p);
  }
  if (parts.empty()) return P();
  // A lone part keeps its text without added parentheses. That works because Join and Not add
  // their own when they embed it in something larger.
  if (parts.size() == 1) return std::move(*parts.front());
  std::string text;
  Args args;
  for (P* p : parts) {
    if (!text.empty()) {
      text += ' ';
      text += op;
      text += ' ';
    }
    // The parentheses keep each part's own operators together: `a OR b` joined by AND with `c`
    // must become (a OR b) AND (c), as AND binds tighter than OR.
    text += '(';
    text += p->Text();
    text += ')';
    Append(args, p->Arguments());
  }
  return P(std::move(text), std::move(args));
}

// ANDs `p` into `where`.
void AndInto(P& where, P p) {
  // An empty predicate adds no condition. Both Where methods divert predicates with an error
  // before calling this, so the stored condition stays free of errors.
  if (p.Empty()) return;
  if (where.Empty()) {
    where = std::move(p);
    return;
  }
  where = Join({std::move(where), std::move(p)}, "AND");
}

Error JoinErrors(const std::vector<Error>& errors) {
  if (errors.empty()) return {};
  if (errors.size() == 1) return errors.front();
  std::string text;
  for (const Error& e : errors) {
    if (!text.empty()) text += '\n';
    text += e.Message();
  }
  return Error::Join(errors, std::move(text));
}

}  // namespace

std::string Quote(std::string_view identifier) {
  std::string out;
  out.reserve(identifier.size() + 2);
  out += '"';
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string QuoteColumn(std::string_view column) {
  if (IsQuotedRef(column)) return std::string(column);
  return Quote(column);
}

Error CheckVariables(size_t n) {
  // Exactly kMaxVariables arguments still pass.
  if (n > kMaxVariables) return Errorf("too many SQL variables: {}", n);
  return {};
}

P P::WithError(Error err) {
  P p;
  // The text stays empty, yet Empty() is false because the error is set. Join therefore sees the
  // error instead of skipping the part.
  p.err_ = std::move(err);
  return p;
}

P EQ(std::string col, Arg v) { return Compare(std::move(col), "=", std::move(v)); }
P NEQ(std::string col, Arg v) { return Compare(std::move(col), "<>", std::move(v)); }
P GT(std::string col, Arg v) { return Compare(std::move(col), ">", std::move(v)); }
P GTE(std::string col, Arg v) { return Compare(std::move(col), ">=", std::move(v)); }
P LT(std::string col, Arg v) { return Compare(std::move(col), "<", std::move(v)); }
P LTE(std::string col, Arg v) { return Compare(std::move(col), "<=", std::move(v)); }
P In(std::string col, std::vector<Arg> vs) { return List(std::move(col), "IN", std::move(vs), "FALSE"); }
P NotIn(std::string col, std::vector<Arg> vs) { return List(std::move(col), "NOT IN", std::move(vs), "TRUE"); }

P InSelect(std::string col, const std::shared_ptr<Selector>& sub) {
  // Text and arguments are taken at this moment, so later changes to `sub` have no effect on the
  // predicate. Its errors, including too many variables, are carried in the P and recorded by
  // Where.
  auto q = sub->Query();
  if (!q) return P::WithError(q.error());
  return P(QuoteColumn(col) + " IN (" + q->first + ")", std::move(q->second));
}

P Exists(const std::shared_ptr<Selector>& sub) {
  auto q = sub->Query();
  if (!q) return P::WithError(q.error());
  return P("EXISTS (" + q->first + ")", std::move(q->second));
}

P IsNull(std::string col) { return P(QuoteColumn(col) + " IS NULL", {}); }
P NotNull(std::string col) { return P(QuoteColumn(col) + " IS NOT NULL", {}); }
P And(std::vector<P> ps) { return Join(std::move(ps), "AND"); }
P Or(std::vector<P> ps) { return Join(std::move(ps), "OR"); }

P Not(P p) {
  // Negating an empty predicate would give NOT (), which is not valid SQL, so it stays empty. An
  // error passes through in the same way.
  if (p.Err() || p.Empty()) return p;
  return P("NOT (" + p.Text() + ")", p.Arguments());
}

P ExprP(std::string sql, Args args) { return P(std::move(sql), std::move(args)); }

std::string Asc(std::string column) { return QuoteColumn(column) + " ASC"; }
std::string Desc(std::string column) { return QuoteColumn(column) + " DESC"; }

// Selector

Selector& Selector::From(std::string table) {
  // alias_ is left alone, so As may be called before or after this.
  table_ = std::move(table);
  from_.reset();
  return *this;
}

Selector& Selector::FromSelect(std::shared_ptr<Selector> sub, std::string alias) {
  table_.clear();
  // The sub-selection is shared and rendered when the outer Query runs, so changes made to it
  // until then show up in the statement.
  from_ = std::move(sub);
  alias_ = std::move(alias);
  return *this;
}

Selector& Selector::As(std::string alias) {
  alias_ = std::move(alias);
  return *this;
}

std::string Selector::Table() const { return alias_.empty() ? table_ : alias_; }

std::string Selector::C(std::string_view column) const {
  if (IsQuotedRef(column)) return std::string(column);
  // The qualifier is fixed at the time of the call. Set the table or alias first, since a later As
  // does not rewrite references already made.
  const std::string table = Table();
  if (table.empty()) return Quote(column);
  return Quote(table) + "." + Quote(column);
}

std::vector<std::string> Selector::Columns(const std::vector<std::string>& columns) const {
  std::vector<std::string> out;
  out.reserve(columns.size());
  for (const std::string& c : columns) out.push_back(C(c));
  return out;
}

Selector& Selector::Select(std::vector<std::string> columns) {
  selection_.clear();
  return AppendSelect(std::move(columns));
}

Selector& Selector::AppendSelect(std::vector<std::string> columns) {
  selection_.reserve(selection_.size() + columns.size());
  for (std::string& c : columns) selection_.push_back(Item{QuoteColumn(c), {}, {}, false});
  return *this;
}

Selector& Selector::AppendSelectExpr(std::string expr, Args args) {
  selection_.push_back(Item{std::move(expr), {}, std::move(args), true});
  return *this;
}

Selector& Selector::AppendSelectExprAs(std::string expr, std::string alias, Args args) {
  selection_.push_back(Item{std::move(expr), std::move(alias), std::move(args), true});
  return *this;
}

Selector& Selector::ClearSelect() {
  selection_.clear();
  return *this;
}

std::vector<std::string> Selector::SelectedColumns() const {
  std::vector<std::string> out;
  for (const Item& item : selection_) {
    if (!item.expr) out.push_back(item.text);
  }
  return out;
}

Selector& Selector::SetDistinct(bool distinct) {
  distinct_ = distinct;
  return *this;
}

Selector& Selector::Where(P p) {
  if (p.Err()) return AddError(p.Err());
  AndInto(where_, std::move(p));
  return *this;
}

Selector& Selector::OrderBy(std::string term) {
  std::string_view base = term;
  std::string_view dir;
  // Splits off the direction so that only the column is quoted: id DESC gives base id and dir
  // DESC, stored as "id" DESC. The match is case-sensitive and removes one suffix, so id desc is
  // quoted whole as a name.
  for (std::string_view suffix : {std::string_view(" ASC"), std::string_view(" DESC")}) {
    if (base.ends_with(suffix)) {
      dir = suffix;
      base.remove_suffix(suffix.size());
      break;
    }
  }
  order_.push_back(Term{QuoteColumn(base) + std::string(dir), {}});
  return *this;
}

Selector& Selector::OrderExpr(std::string expr, Args args) {
  order_.push_back(Term{std::move(expr), std::move(args)});
  return *this;
}

Selector& Selector::ClearOrder() {
  order_.clear();
  return *this;
}

Selector& Selector::GroupBy(std::vector<std::string> columns) {
  for (const std::string& c : columns) group_.push_back(QuoteColumn(c));
  return *this;
}

Selector& Selector::Limit(int64_t n) {
  limit_ = n;
  return *this;
}

Selector& Selector::Offset(int64_t n) {
  offset_ = n;
  return *this;
}

Selector& Selector::AddError(Error e) {
  if (e) errors_.push_back(std::move(e));
  return *this;
}

Error Selector::Err() const {
  if (!from_) return JoinErrors(errors_);
  std::vector<Error> all = errors_;
  // Render calls the nested Render directly, not its Query, so errors of the sub-selection have to
  // be collected here, at any depth.
  if (Error sub = from_->Err()) all.push_back(sub);
  return JoinErrors(all);
}

std::shared_ptr<Selector> Selector::Clone() const {
  auto copy = std::make_shared<Selector>(*this);
  // The member-wise copy still shares from_. Cloning it as well keeps changes to the nested
  // selector of one from reaching the other.
  if (from_) copy->from_ = from_->Clone();
  return copy;
}

Result<std::pair<std::string, Args>> Selector::Query() const {
  if (Error err = Err()) return Fail(err);
  std::pair<std::string, Args> out;
  // Renders nested selections into the same list, so the check below counts the arguments of the
  // complete statement.
  Render(out.first, out.second);
  if (Error err = CheckVariables(out.second.size())) return Fail(err);
  return out;
}

void Selector::Render(std::string& sql, Args& args) const {
  sql += "SELECT ";
  if (distinct_) sql += "DISTINCT ";
  if (selection_.empty()) sql += '*';
  for (size_t i = 0; i < selection_.size(); ++i) {
    const Item& item = selection_[i];
    if (i > 0) sql += ", ";
    sql += item.text;
    if (!item.alias.empty()) {
      sql += " AS ";
      sql += Quote(item.alias);
    }
    Append(args, item.args);
  }
  if (from_) {
    sql += " FROM (";
    from_->Render(sql, args);
    sql += ')';
  } else if (!table_.empty()) {
    sql += " FROM ";
    sql += Quote(table_);
  }
  if (!alias_.empty() && (from_ || !table_.empty())) {
    sql += " AS ";
    sql += Quote(alias_);
  }
  if (!where_.Empty()) {
    sql += " WHERE ";
    sql += where_.Text();
    Append(args, where_.Arguments());
  }
  for (size_t i = 0; i < group_.size(); ++i) {
    sql += i == 0 ? " GROUP BY " : ", ";
    sql += group_[i];
  }
  for (size_t i = 0; i < order_.size(); ++i) {
    sql += i == 0 ? " ORDER BY " : ", ";
    sql += order_[i].text;
    Append(args, order_[i].args);
  }
  // SQLite accepts OFFSET only after LIMIT, so an offset alone still writes one. Offset(10) gives
  // LIMIT ? OFFSET ? with arguments -1 and 10.
  if (limit_ || offset_) {
    sql += " LIMIT ?";
    args.emplace_back(limit_.value_or(-1));
  }
  if (offset_) {
    sql += " OFFSET ?";
    args.emplace_back(*offset_);
  }
}

std::shared_ptr<Selector> Select(std::vector<std::string> columns) { return std::make_shared<Selector>(std::move(columns)); }

// UpdateBuilder

UpdateBuilder& UpdateBuilder::Assign(std::string col, std::string expr, Args args) {
  // A repeated column is overwritten in its old position, together with its arguments. Set a, Set
  // b, Set a again yields a, b with the last value of a. Names are compared as passed in, before
  // quoting.
  for (Assignment& a : sets_) {
    if (a.column == col) {
      a.expr = std::move(expr);
      a.args = std::move(args);
      return *this;
    }
  }
  sets_.push_back(Assignment{std::move(col), std::move(expr), std::move(args)});
  return *this;
}

UpdateBuilder& UpdateBuilder::Set(std::string col, Arg v) { return Assign(std::move(col), "?", Args{std::move(v)}); }

UpdateBuilder& UpdateBuilder::SetNull(std::string col) { return Assign(std::move(col), "NULL", {}); }

UpdateBuilder& UpdateBuilder::Add(std::string col, Arg v) {
  // Built before `col` is moved in the next statement. COALESCE makes a NULL count as 0, so adding
  // 2 to it stores 2 where plain NULL + 2 would stay NULL.
  std::string expr = "COALESCE(" + Quote(col) + ", 0) + ?";
  return Assign(std::move(col), std::move(expr), Args{std::move(v)});
}

UpdateBuilder& UpdateBuilder::SetExpr(std::string col, std::string expr, Args args) {
  return Assign(std::move(col), std::move(expr), std::move(args));
}

UpdateBuilder& UpdateBuilder::Where(P p) {
  if (p.Err()) return AddError(p.Err());
  AndInto(where_, std::move(p));
  return *this;
}

UpdateBuilder& UpdateBuilder::AddError(Error e) {
  if (e) errors_.push_back(std::move(e));
  return *this;
}

Error UpdateBuilder::Err() const { return JoinErrors(errors_); }

Result<std::pair<std::string, Args>> UpdateBuilder::Query() const {
  if (Error err = Err()) return Fail(err);
  if (sets_.empty()) return Fail(Errorf("sqlrt: update of {} without assignments", Quote(table_)));
  std::pair<std::string, Args> out;
  std::string& sql = out.first;
  sql = "UPDATE " + Quote(table_) + " SET ";
  for (size_t i = 0; i < sets_.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += Quote(sets_[i].column);
    sql += " = ";
    sql += sets_[i].expr;
    // Assignment arguments go in before those of WHERE, matching the order of the clauses.
    Append(out.second, sets_[i].args);
  }
  if (!where_.Empty()) {
    sql += " WHERE ";
    sql += where_.Text();
    Append(out.second, where_.Arguments());
  }
  if (Error err = CheckVariables(out.second.size())) return Fail(err);
  return out;
}

}  // namespace vantrel::sqlrt
