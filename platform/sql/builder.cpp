#include "platform/sql/builder.h"

namespace vantrel::sqlrt {

namespace {
const Error kStub = Error::New("sqlrt: builder not implemented yet");
}

std::string Quote(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}
std::string QuoteColumn(std::string_view column) { return Quote(column); }
P P::WithError(Error err) {
  P p;
  p.err_ = std::move(err);
  return p;
}
P EQ(std::string, Arg) { return P::WithError(kStub); }
P NEQ(std::string, Arg) { return P::WithError(kStub); }
P GT(std::string, Arg) { return P::WithError(kStub); }
P GTE(std::string, Arg) { return P::WithError(kStub); }
P LT(std::string, Arg) { return P::WithError(kStub); }
P LTE(std::string, Arg) { return P::WithError(kStub); }
P In(std::string, std::vector<Arg>) { return P::WithError(kStub); }
P NotIn(std::string, std::vector<Arg>) { return P::WithError(kStub); }
P InSelect(std::string, const std::shared_ptr<Selector>&) { return P::WithError(kStub); }
P IsNull(std::string) { return P::WithError(kStub); }
P NotNull(std::string) { return P::WithError(kStub); }
P And(std::vector<P>) { return P::WithError(kStub); }
P Or(std::vector<P>) { return P::WithError(kStub); }
P Not(P) { return P::WithError(kStub); }
P Exists(const std::shared_ptr<Selector>&) { return P::WithError(kStub); }
P ExprP(std::string, Args) { return P::WithError(kStub); }
std::string Asc(std::string column) { return column + " ASC"; }
std::string Desc(std::string column) { return column + " DESC"; }

Selector& Selector::From(std::string) { return AddError(kStub); }
Selector& Selector::FromSelect(std::shared_ptr<Selector>, std::string) { return AddError(kStub); }
Selector& Selector::As(std::string) { return AddError(kStub); }
std::string Selector::Table() const { return table_; }
std::string Selector::C(std::string_view column) const { return Quote(column); }
std::vector<std::string> Selector::Columns(const std::vector<std::string>& columns) const { return columns; }
Selector& Selector::Select(std::vector<std::string>) { return AddError(kStub); }
Selector& Selector::AppendSelect(std::vector<std::string>) { return AddError(kStub); }
Selector& Selector::AppendSelectExpr(std::string, Args) { return AddError(kStub); }
Selector& Selector::AppendSelectExprAs(std::string, std::string, Args) { return AddError(kStub); }
Selector& Selector::ClearSelect() { return *this; }
std::vector<std::string> Selector::SelectedColumns() const { return {}; }
Selector& Selector::SetDistinct(bool d) {
  distinct_ = d;
  return *this;
}
Selector& Selector::Where(P) { return AddError(kStub); }
Selector& Selector::OrderBy(std::string) { return AddError(kStub); }
Selector& Selector::OrderExpr(std::string, Args) { return AddError(kStub); }
Selector& Selector::ClearOrder() { return *this; }
Selector& Selector::GroupBy(std::vector<std::string>) { return AddError(kStub); }
Selector& Selector::Limit(int64_t n) {
  limit_ = n;
  return *this;
}
Selector& Selector::Offset(int64_t n) {
  offset_ = n;
  return *this;
}
Selector& Selector::AddError(Error e) {
  errors_.push_back(std::move(e));
  return *this;
}
Error Selector::Err() const { return errors_.empty() ? Error() : errors_.front(); }
std::shared_ptr<Selector> Selector::Clone() const { return std::make_shared<Selector>(*this); }
Result<std::pair<std::string, Args>> Selector::Query() const { return Fail(kStub); }
void Selector::Render(std::string&, Args&) const {}
std::shared_ptr<Selector> Select(std::vector<std::string> columns) { return std::make_shared<Selector>(std::move(columns)); }

UpdateBuilder& UpdateBuilder::Set(std::string, Arg) { return AddError(kStub); }
UpdateBuilder& UpdateBuilder::SetNull(std::string) { return AddError(kStub); }
UpdateBuilder& UpdateBuilder::Add(std::string, Arg) { return AddError(kStub); }
UpdateBuilder& UpdateBuilder::SetExpr(std::string, std::string, Args) { return AddError(kStub); }
UpdateBuilder& UpdateBuilder::Where(P) { return AddError(kStub); }
UpdateBuilder& UpdateBuilder::AddError(Error e) {
  errors_.push_back(std::move(e));
  return *this;
}
Error UpdateBuilder::Err() const { return errors_.empty() ? Error() : errors_.front(); }
Result<std::pair<std::string, Args>> UpdateBuilder::Query() const { return Fail(kStub); }
UpdateBuilder& UpdateBuilder::Assign(std::string, std::string, Args) { return AddError(kStub); }
Error CheckVariables(size_t) { return {}; }

}  // namespace vantrel::sqlrt
