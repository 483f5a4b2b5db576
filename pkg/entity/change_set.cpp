/*
 * Records pending writes to an entity as state per field and per edge, in two vectors that run
 * parallel to the descriptor's lists, so an index found by name there addresses the state
 * directly. Names arrive by two routes: the generic interface returns an error for an unknown name
 * or a wrong type and then hands over to the typed setters, for which the same mistake is fatal.
 * The listing calls read which optionals and flags are set and answer in descriptor order. Reading
 * an old value needs an update-one kind, an id and a loader, all in place before the call.
 */
#include "pkg/entity/change_set.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "pkg/entity/client.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/tx.h"
#include "pkg/entity/type_name.h"
#include "platform/fatal.h"

namespace vantrel::entity {
namespace {

// The pack expansion builds one value-initialised Value per alternative, in order, so that a
// run-time index can pick what is otherwise a compile-time choice. The table is built on the first
// call and then reused. The index must be below the number of alternatives, as the array is read
// unchecked.
template <size_t... I>
Value ZeroValueOf(size_t index, std::index_sequence<I...>) {
  static const std::array<Value, sizeof...(I)> zeros = {Value(std::in_place_index<I>)...};
  return zeros[index];
}

// The sum of two increments of the same width, wrapping around.
Value WrappingSum(const Value& a, const Value& b) {
  // The addition runs on unsigned types because signed overflow is undefined: 2147483647 plus 1
  // gives -2147483648. Both values must hold the same alternative, or std::get throws.
  if (const auto* x = std::get_if<int32_t>(&a)) {
    return static_cast<int32_t>(static_cast<uint32_t>(*x) + static_cast<uint32_t>(std::get<int32_t>(b)));
  }
  // Whatever is not an int32_t is taken for an int64_t, so a third increment type would need its
  // own branch here.
  return static_cast<int64_t>(static_cast<uint64_t>(std::get<int64_t>(a)) +
                              static_cast<uint64_t>(std::get<int64_t>(b)));
}

// "OldEdgeUUID" for "edge_uuid": the words capitalised, "id" and "uuid"
// written as initialisms.
std::string OldName(std::string_view field) {
  std::string out = "Old";
  size_t start = 0;
  // The bound includes field.size() so that a trailing underscore ends in an empty word, which is
  // skipped. For "edge_uuid" the words are [0, 4) and [5, 9); start then becomes 10 and the loop
  // ends.
  while (start <= field.size()) {
    size_t end = field.find('_', start);
    if (end == std::string_view::npos) end = field.size();
    std::string_view word = field.substr(start, end - start);
    if (word == "id" || word == "uuid") {
      for (char c : word) out += static_cast<char>(c - 'a' + 'A');
    } else if (!word.empty()) {
      out += static_cast<char>(word[0] >= 'a' && word[0] <= 'z' ? word[0] - 'a' + 'A' : word[0]);
      out.append(word.substr(1));
    }
    start = end + 1;
  }
  return out;
}

// An absent set and an empty one both give an empty vector. The ids come out in the set's order,
// without duplicates.
std::vector<Value> SetValues(const std::optional<std::set<Value>>& s) {
  if (!s) return {};
  return {s->begin(), s->end()};
}

}  // namespace

Value ZeroValue(size_t index) { return ZeroValueOf(index, std::make_index_sequence<std::variant_size_v<Value>>{}); }

// typeid on the reference yields the dynamic type, so a ChunkMutation seen as a Mutation gives
// "*entity.ChunkMutation". A type whose name does not follow that pattern keeps its full demangled
// name after the star.
std::string MutationTypeName(const Mutation& m) {
  const std::string name = DemangledName(typeid(m));
  const std::string own = m.Type() + "Mutation";
  if (name == "vantrel::entity::" + own) return "*entity." + own;
  return "*" + name;
}

// The descriptor is kept by address and must outlive the change set and its copies. The two state
// vectors get their size here and never change it, which is what allows one index to serve both
// descriptor and state.
ChangeSet::ChangeSet(const EntityDescriptor& descriptor, RecordField record_field, entity::config config, entity::Op op)
    : descriptor_(&descriptor),
      record_field_(record_field),
      config_(std::move(config)),
      op_(op),
      fields_(descriptor.fields.size()),
      edges_(descriptor.edges.size()) {}

// Compares with the column; the descriptor's separate field name serves only the texts of Old.
int ChangeSet::FindField(std::string_view column) const {
  for (size_t i = 0; i < descriptor_->fields.size(); ++i) {
    if (descriptor_->fields[i].column == column) return static_cast<int>(i);
  }
  return -1;
}

int ChangeSet::FindEdge(std::string_view name) const {
  for (size_t i = 0; i < descriptor_->edges.size(); ++i) {
    if (descriptor_->edges[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Stops on -1 before the cast, which would turn it into a huge index.
size_t ChangeSet::FieldIndex(std::string_view column) const {
  const int i = FindField(column);
  if (i < 0) Fatal(fmt::format("entity: {} has no field {}", descriptor_->type_name, column));
  return static_cast<size_t>(i);
}

size_t ChangeSet::EdgeIndex(std::string_view name) const {
  const int i = FindEdge(name);
  if (i < 0) Fatal(fmt::format("entity: {} has no edge {}", descriptor_->type_name, name));
  return static_cast<size_t>(i);
}

// `what` brings its own trailing space: "numeric field " and "size" on a Chunk give "unknown Chunk
// numeric field size".
Error ChangeSet::Unknown(std::string_view what, std::string_view name) const {
  return Errorf("unknown {} {}{}", descriptor_->type_name, what, name);
}

// Identity.

void ChangeSet::SetIDValue(Value id) {
  id_ = std::move(id);
  // IDValue prefers the source to the stored copy, so a source left bound would hide the new id.
  id_source_ = nullptr;
}

// The source is called at each read, so whatever it refers to must live as long as this change set
// and its copies.
void ChangeSet::BindIDValue(std::function<Value()> source) {
  id_.reset();
  id_source_ = std::move(source);
}

std::optional<Value> ChangeSet::IDValue() const {
  if (id_source_) return id_source_();
  return id_;
}

// Fields.

void ChangeSet::SetFieldValue(std::string_view column, Value value) {
  const size_t i = FieldIndex(column);
  // Compares variant alternatives, without conversion: an int32_t offered to an int64_t field is a
  // mismatch.
  if (value.index() != descriptor_->fields[i].value_index) {
    Fatal(fmt::format("entity: {}.{} given a {}", descriptor_->type_name, column, TypeName(value)));
  }
  fields_[i].value = std::move(value);
  // A set value supersedes the increments gathered before it: adding 3 and then setting 10 leaves
  // just the value 10.
  fields_[i].added.reset();
}

void ChangeSet::AddFieldValue(std::string_view column, const Value& delta) {
  const size_t i = FieldIndex(column);
  if (delta.index() != descriptor_->fields[i].add_index) {
    Fatal(fmt::format("entity: {}.{} given an increment of {}", descriptor_->type_name, column, TypeName(delta)));
  }
  FieldState& f = fields_[i];
  // The first increment is stored as it is and later ones are summed, so 5 and then -2 leaves 3.
  // The check above ensures that both operands have the same width.
  f.added = f.added ? WrappingSum(*f.added, delta) : delta;
}

void ChangeSet::ClearFieldValue(std::string_view column) {
  FieldState& f = fields_[FieldIndex(column)];
  f.value.reset();
  f.added.reset();
  f.cleared = true;
}

// Assigning a fresh state drops value, increment and cleared mark together, leaving the field as
// if untouched.
void ChangeSet::ResetFieldValue(std::string_view column) { fields_[FieldIndex(column)] = FieldState{}; }

// The checks run from cheap to costly, so the loader is called only for an update-one with an id.
// The row is not kept here; each call runs the loader again. The texts carry the operation's name,
// such as "OldChunk is only allowed on UpdateOne operations".
Result<Value> ChangeSet::Old(const Context& ctx, size_t field) {
  const std::string op = OldName(descriptor_->fields[field].name);
  if (!op_.Is(OpUpdateOne)) return Fail(Errorf("{} is only allowed on UpdateOne operations", op));
  if (!IDValue() || !old_loader_) return Fail(Errorf("{} requires an ID field in the mutation", op));
  Result<Value> row = old_loader_(ctx, *this);
  if (!row) return Fail(Errorf("querying old value for {}: {}", op, row.error()));
  return record_field_(*row, field);
}

// Edges.

void ChangeSet::SetEdgeID(std::string_view edge, Value id) { edges_[EdgeIndex(edge)].id = std::move(id); }

void ChangeSet::AddEdgeIDs(std::string_view edge, std::vector<Value> ids) {
  EdgeState& e = edges_[EdgeIndex(edge)];
  // The set is created even for an empty list, so an edge to many rows then shows in AddedEdges
  // while AddedIDs is empty.
  if (!e.added) e.added.emplace();
  for (Value& id : ids) e.added->insert(std::move(id));
}

void ChangeSet::RemoveEdgeIDs(std::string_view edge, std::vector<Value> ids) {
  EdgeState& e = edges_[EdgeIndex(edge)];
  if (!e.removed) e.removed.emplace();
  for (Value& id : ids) {
    // The erase must come before the move below, which leaves id unusable. With 1 and 2 pending,
    // removing 2 leaves 1 to add and 2 to remove.
    if (e.added) e.added->erase(id);
    e.removed->insert(std::move(id));
  }
}

void ChangeSet::AddPredicates(std::vector<Predicate> predicates) {
  for (Predicate& p : predicates) predicates_.push_back(std::move(p));
}

// A copy shares the descriptor but has its own field and edge state, so setting a field on one
// does not show in the other. A bound id source is copied with what it captured.
ChangeSet::ChangeSet(const ChangeSet&) = default;
ChangeSet& ChangeSet::operator=(const ChangeSet&) = default;
ChangeSet::~ChangeSet() = default;

std::shared_ptr<entity::Client> ChangeSet::Client() const { return std::make_shared<entity::Client>(config_); }

Result<std::shared_ptr<entity::Tx>> ChangeSet::Tx() const {
  // The driver's dynamic type decides; a null driver also fails the cast and ends in the error.
  if (!std::dynamic_pointer_cast<txDriver>(config_.driver)) {
    return Fail(Errorf("{}mutation is not running in a transaction", kErrorPrefix));
  }
  return std::make_shared<entity::Tx>(Context::Background(), config_);
}

// The generic interface.

Error ChangeSet::AddField(std::string_view name, const Value& value) {
  const int i = FindField(name);
  // An unknown column and a field that takes no increment get the same error.
  if (i < 0 || descriptor_->fields[static_cast<size_t>(i)].add_index == kNoValueIndex) {
    return Unknown("numeric field ", name);
  }
  if (value.index() != descriptor_->fields[static_cast<size_t>(i)].add_index) {
    return Errorf("unexpected type {} for field {}", TypeName(value), name);
  }
  // Cannot stop the process, as the checks above cover the ones made there.
  AddFieldValue(name, value);
  return {};
}

std::vector<std::string> ChangeSet::AddedEdges() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < edges_.size(); ++i) {
    // An edge to one row keeps its target in id, an edge to many in added, so the descriptor
    // decides which optional counts.
    const bool added = descriptor_->edges[i].unique ? edges_[i].id.has_value() : edges_[i].added.has_value();
    if (added) out.emplace_back(descriptor_->edges[i].name);
  }
  return out;
}

std::pair<Value, bool> ChangeSet::AddedField(std::string_view name) const {
  const int i = FindField(name);
  if (i < 0) return {Value(), false};
  const FieldDescriptor& f = descriptor_->fields[static_cast<size_t>(i)];
  if (f.add_index == kNoValueIndex) return {Value(), false};
  const FieldState& s = fields_[static_cast<size_t>(i)];
  // A numeric field without an increment yields a zero of its increment type, so the value can
  // still be read as that type; an unknown or non-numeric one yields a default Value. The flag is
  // false in both cases.
  if (!s.added) return {ZeroValue(f.add_index), false};
  return {*s.added, true};
}

std::vector<std::string> ChangeSet::AddedFields() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].added) out.emplace_back(descriptor_->fields[i].column);
  }
  return out;
}

std::vector<Value> ChangeSet::AddedIDs(std::string_view name) const {
  const int i = FindEdge(name);
  if (i < 0) return {};
  const EdgeState& e = edges_[static_cast<size_t>(i)];
  // The single target is returned as a list of one, so callers can treat both kinds of edge alike.
  if (descriptor_->edges[static_cast<size_t>(i)].unique) {
    if (!e.id) return {};
    return {*e.id};
  }
  return SetValues(e.added);
}

Error ChangeSet::ClearEdge(std::string_view name) {
  const int i = FindEdge(name);
  // Edges to many rows are refused here; their flag is set through ClearEdgeFlag, which does not
  // look at uniqueness.
  if (i < 0 || !descriptor_->edges[static_cast<size_t>(i)].unique) return Unknown("unique edge ", name);
  edges_[static_cast<size_t>(i)].cleared = true;
  return {};
}

Error ChangeSet::ClearField(std::string_view name) {
  const int i = FindField(name);
  // ClearFieldValue does not test nullable itself, so this check is what keeps a required field
  // from being marked through the generic interface.
  if (i < 0 || !descriptor_->fields[static_cast<size_t>(i)].nullable) return Unknown("nullable field ", name);
  ClearFieldValue(name);
  return {};
}

std::vector<std::string> ChangeSet::ClearedEdges() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < edges_.size(); ++i) {
    if (edges_[i].cleared) out.emplace_back(descriptor_->edges[i].name);
  }
  return out;
}

std::vector<std::string> ChangeSet::ClearedFields() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].cleared) out.emplace_back(descriptor_->fields[i].column);
  }
  return out;
}

bool ChangeSet::EdgeCleared(std::string_view name) const {
  const int i = FindEdge(name);
  // The test for i >= 0 must come first, as it keeps -1 from being used as an index. An unknown
  // edge simply counts as not cleared.
  return i >= 0 && edges_[static_cast<size_t>(i)].cleared;
}

std::pair<Value, bool> ChangeSet::Field(std::string_view name) const {
  const int i = FindField(name);
  if (i < 0) return {Value(), false};
  const FieldState& s = fields_[static_cast<size_t>(i)];
  // A field that was just cleared also ends here, since clearing empties its value; FieldCleared
  // tells it from an untouched one.
  if (!s.value) return {ZeroValue(descriptor_->fields[static_cast<size_t>(i)].value_index), false};
  return {*s.value, true};
}

bool ChangeSet::FieldCleared(std::string_view name) const {
  const int i = FindField(name);
  return i >= 0 && fields_[static_cast<size_t>(i)].cleared;
}

std::vector<std::string> ChangeSet::Fields() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].value) out.emplace_back(descriptor_->fields[i].column);
  }
  return out;
}

// Returns an error for an unknown name, where OldFieldValue would stop the process.
Result<Value> ChangeSet::OldField(const Context& ctx, std::string_view name) {
  const int i = FindField(name);
  if (i < 0) return Fail(Unknown("field ", name));
  return Old(ctx, static_cast<size_t>(i));
}

std::vector<std::string> ChangeSet::RemovedEdges() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < edges_.size(); ++i) {
    if (edges_[i].removed) out.emplace_back(descriptor_->edges[i].name);
  }
  return out;
}

std::vector<Value> ChangeSet::RemovedIDs(std::string_view name) const {
  const int i = FindEdge(name);
  if (i < 0) return {};
  return SetValues(edges_[static_cast<size_t>(i)].removed);
}

Error ChangeSet::ResetEdge(std::string_view name) {
  const int i = FindEdge(name);
  if (i < 0) return Unknown("edge ", name);
  // Drops the target id, both pending sets and the cleared flag at once.
  edges_[static_cast<size_t>(i)] = EdgeState{};
  return {};
}

Error ChangeSet::ResetField(std::string_view name) {
  // Looks the name up first because ResetFieldValue treats an unknown one as fatal.
  if (FindField(name) < 0) return Unknown("field ", name);
  ResetFieldValue(name);
  return {};
}

Error ChangeSet::SetField(std::string_view name, const Value& value) {
  const int i = FindField(name);
  if (i < 0) return Unknown("field ", name);
  // A mismatch is reported here as an error, before SetFieldValue would make it fatal.
  if (value.index() != descriptor_->fields[static_cast<size_t>(i)].value_index) {
    return Errorf("unexpected type {} for field {}", TypeName(value), name);
  }
  SetFieldValue(name, value);
  return {};
}

}  // namespace vantrel::entity
