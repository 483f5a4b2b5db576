// Graph steps and the selections built from them. A one-to-many step keeps
// the foreign key in the `to` table; a many-to-one step keeps it in the
// `from` table. Both are written as IN sub-selections, so the outer
// selection holds the columns of `to` alone.
#include "platform/sql/graph.h"
#include "platform/sql/graph_internal.h"

namespace vantrel::sqlrt {

std::shared_ptr<Step> NewStep(StepFrom from, StepTo to, StepEdge edge) {
  return std::make_shared<Step>(Step{std::move(from), std::move(to), std::move(edge)});
}

std::shared_ptr<Selector> Neighbors(std::string_view /*dialect*/, const Step& step) {
  auto s = Select();
  s->From(step.to.table);
  Error err;
  const std::string fk = graph::EdgeColumn(step.edge.columns, &err);
  if (err) {
    s->AddError(err);
    return s;
  }
  if (step.edge.rel == Rel::kO2M) {
    s->Where(EQ(s->C(fk), step.from.value));
    return s;
  }
  auto sub = Select();
  sub->From(step.edge.table);
  sub->Select({sub->C(fk)}).Where(EQ(sub->C(step.from.column), step.from.value));
  s->Where(InSelect(s->C(step.to.column), sub));
  return s;
}

std::shared_ptr<Selector> SetNeighbors(std::string_view /*dialect*/, const Step& step, const std::shared_ptr<Selector>& from_sel) {
  auto s = Select();
  s->From(step.to.table);
  Error err;
  const std::string fk = graph::EdgeColumn(step.edge.columns, &err);
  if (err) {
    s->AddError(err);
    return s;
  }
  auto sub = from_sel->Clone();
  if (step.edge.rel == Rel::kO2M) {
    sub->Select({sub->C(step.from.column)});
    s->Where(InSelect(s->C(fk), sub));
  } else {
    sub->Select({sub->C(fk)});
    s->Where(InSelect(s->C(step.to.column), sub));
  }
  return s;
}

void HasNeighborsWith(Selector& s, const Step& step, const std::function<void(Selector&)>& pred) {
  Error err;
  const std::string fk = graph::EdgeColumn(step.edge.columns, &err);
  if (err) {
    s.AddError(err);
    return;
  }
  auto sub = Select();
  if (step.edge.rel == Rel::kO2M) {
    sub->From(step.edge.table);
    // NULL keys would make NOT (... IN ...) unknown instead of true.
    sub->Select({sub->C(fk)}).Where(NotNull(sub->C(fk)));
    if (pred) pred(*sub);
    s.Where(InSelect(s.C(step.from.column), sub));
  } else {
    sub->From(step.to.table);
    sub->Select({sub->C(step.to.column)});
    if (pred) pred(*sub);
    s.Where(InSelect(s.C(fk), sub));
  }
}

}  // namespace vantrel::sqlrt
