/*
 * Answers the graph operations with one shared error, running no statement and leaving driver and
 * specs untouched. NewStep is the exception: it moves its three parts into a shared Step.
 * Neighbors and SetNeighbors ignore their arguments and return a plain Select().
 */
#include "platform/sql/graph.h"

namespace vantrel::sqlrt {

namespace {
const Error kStub = Error::New("sqlrt: graph operations not implemented yet");
}

Error CreateNode(const Context&, Driver&, CreateSpec&) { return kStub; }
Error BatchCreate(const Context&, Driver&, std::vector<CreateSpec>&) { return kStub; }
Result<int> UpdateNodes(const Context&, Driver&, UpdateSpec&) { return Fail(kStub); }
Error UpdateNode(const Context&, Driver&, UpdateSpec&) { return kStub; }
Result<int> DeleteNodes(const Context&, Driver&, DeleteSpec&) { return Fail(kStub); }
Error QueryNodes(const Context&, Driver&, QuerySpec&) { return kStub; }
Result<int> CountNodes(const Context&, Driver&, QuerySpec&) { return Fail(kStub); }
std::shared_ptr<Step> NewStep(StepFrom from, StepTo to, StepEdge edge) {
  return std::make_shared<Step>(Step{std::move(from), std::move(to), std::move(edge)});
}
std::shared_ptr<Selector> Neighbors(std::string_view, const Step&) { return Select(); }
std::shared_ptr<Selector> SetNeighbors(std::string_view, const Step&, const std::shared_ptr<Selector>&) { return Select(); }
// With no return value to carry the error, it is added to the selector itself; the predicate is
// not called.
void HasNeighborsWith(Selector& s, const Step&, const std::function<void(Selector&)>&) { s.AddError(kStub); }

}  // namespace vantrel::sqlrt
