// The one change set of the entity layer, driven by an entity's descriptor:
// per field a value, a pending increment (numeric fields, wrapping in the
// increment's width) and a cleared mark (nullable fields); per edge to one
// row a target id and a cleared flag, per edge to many rows the sets of ids
// to add and to remove and a cleared flag; the targeted id or the
// predicates; the kind; the done flag; and the loader of the stored row for
// the Old operations. It implements the generic interface; the typed change
// sets of the four entities are one-line forwards into it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/descriptor.h"
#include "pkg/entity/mutation.h"
#include "pkg/entity/op.h"
#include "pkg/entity/value.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::sqlrt {
class Selector;
}

namespace vantrel::entity {

class Client;
class Tx;

class ChangeSet : public Mutation {
 public:
  // Loads the stored row as a record value; called with the change set on
  // which an Old operation runs.
  using OldLoader = std::function<Result<Value>(const Context& ctx, const ChangeSet& self)>;
  // The value of field `field` (descriptor order) of a record value.
  using RecordField = Value (*)(const Value& record, size_t field);
  using Predicate = std::function<void(sqlrt::Selector&)>;

  struct FieldState {
    std::optional<Value> value;
    std::optional<Value> added;  // the pending increment
    bool cleared = false;
  };
  struct EdgeState {
    std::optional<Value> id;               // an edge to one row
    std::optional<std::set<Value>> added;  // an edge to many rows
    std::optional<std::set<Value>> removed;
    bool cleared = false;
  };

  ChangeSet(const EntityDescriptor& descriptor, RecordField record_field, entity::config config, entity::Op op);
  // Out of line: a change set is copied by every hook run, and its members
  // are many.
  ChangeSet(const ChangeSet&);
  ChangeSet& operator=(const ChangeSet&);
  ~ChangeSet() override;

  // The generic interface.
  Error AddField(std::string_view name, const Value& value) override;
  std::vector<std::string> AddedEdges() const override;
  std::pair<Value, bool> AddedField(std::string_view name) const override;
  std::vector<std::string> AddedFields() const override;
  std::vector<Value> AddedIDs(std::string_view name) const override;
  Error ClearEdge(std::string_view name) override;
  Error ClearField(std::string_view name) override;
  std::vector<std::string> ClearedEdges() const override;
  std::vector<std::string> ClearedFields() const override;
  bool EdgeCleared(std::string_view name) const override;
  std::pair<Value, bool> Field(std::string_view name) const override;
  bool FieldCleared(std::string_view name) const override;
  std::vector<std::string> Fields() const override;
  Result<Value> OldField(const Context& ctx, std::string_view name) override;
  entity::Op Op() const override { return op_; }
  std::vector<std::string> RemovedEdges() const override;
  std::vector<Value> RemovedIDs(std::string_view name) const override;
  Error ResetEdge(std::string_view name) override;
  Error ResetField(std::string_view name) override;
  Error SetField(std::string_view name, const Value& value) override;
  std::string Type() const override { return std::string(descriptor_->type_name); }

  const EntityDescriptor& Descriptor() const { return *descriptor_; }
  const entity::config& Config() const { return config_; }
  void SetOp(entity::Op op) { op_ = op; }
  bool Done() const { return done_; }
  void MarkDone() { done_ = true; }

  // The targeted id: a stored copy, or one read from `source` at every use
  // (the id of a record that an update-one refers to).
  void SetIDValue(Value id);
  void BindIDValue(std::function<Value()> source);
  std::optional<Value> IDValue() const;
  void SetOldLoader(OldLoader loader) { old_loader_ = std::move(loader); }

  // Typed access by column name, for the typed change sets and the
  // builders. A name the descriptor lacks, or a value of another type than
  // the field's (its increment's), stops the process: only our own code
  // calls these.
  void SetFieldValue(std::string_view column, Value value);  // drops a pending increment
  void AddFieldValue(std::string_view column, const Value& delta);
  void ClearFieldValue(std::string_view column);  // drops value and increment, marks cleared
  void ResetFieldValue(std::string_view column);
  bool FieldValueCleared(std::string_view column) const { return FieldAt(FieldIndex(column)).cleared; }
  template <class T>
  std::optional<T> FieldAs(std::string_view column) const {
    return As<T>(FieldAt(FieldIndex(column)).value);
  }
  template <class T>
  std::optional<T> AddedAs(std::string_view column) const {
    return As<T>(FieldAt(FieldIndex(column)).added);
  }
  // The field of the stored row, with the Old operation's checks and texts.
  Result<Value> OldFieldValue(const Context& ctx, std::string_view column) { return Old(ctx, FieldIndex(column)); }
  template <class T>
  Result<T> OldAs(const Context& ctx, std::string_view column) {
    Result<Value> v = OldFieldValue(ctx, column);
    if (!v) return Fail(v.error());
    return std::get<T>(std::move(*v));
  }

  void SetEdgeID(std::string_view edge, Value id);
  void AddEdgeIDs(std::string_view edge, std::vector<Value> ids);
  void RemoveEdgeIDs(std::string_view edge, std::vector<Value> ids);
  void ClearEdgeFlag(std::string_view edge) { edges_[EdgeIndex(edge)].cleared = true; }
  void ResetEdgeState(std::string_view edge) { edges_[EdgeIndex(edge)] = EdgeState{}; }
  template <class T>
  std::optional<T> EdgeIDAs(std::string_view edge) const {
    return As<T>(edges_[EdgeIndex(edge)].id);
  }
  template <class T>
  static std::vector<T> ValuesAs(const std::vector<Value>& values) {
    std::vector<T> out;
    out.reserve(values.size());
    for (const Value& v : values) out.push_back(std::get<T>(v));
    return out;
  }

  const FieldState& FieldAt(size_t i) const { return fields_[i]; }
  const EdgeState& EdgeAt(size_t i) const { return edges_[i]; }
  size_t FieldIndex(std::string_view column) const;
  size_t EdgeIndex(std::string_view name) const;

  void AddPredicates(std::vector<Predicate> predicates);
  const std::vector<Predicate>& Predicates() const { return predicates_; }

  // A new entity client on the change set's configuration (inside a
  // transaction it runs in that transaction).
  std::shared_ptr<entity::Client> Client() const;
  // A transaction handle on the configuration when its driver is a
  // transaction driver; else "entity: mutation is not running in a
  // transaction".
  Result<std::shared_ptr<entity::Tx>> Tx() const;

 private:
  template <class T>
  static std::optional<T> As(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    return std::get<T>(*v);
  }
  // The field or edge of that name, or -1.
  int FindField(std::string_view column) const;
  int FindEdge(std::string_view name) const;
  Result<Value> Old(const Context& ctx, size_t field);
  Error Unknown(std::string_view what, std::string_view name) const;

  const EntityDescriptor* descriptor_;
  RecordField record_field_;
  entity::config config_;
  entity::Op op_;
  std::optional<Value> id_;
  std::function<Value()> id_source_;
  std::vector<FieldState> fields_;
  std::vector<EdgeState> edges_;
  bool done_ = false;
  OldLoader old_loader_;
  std::vector<Predicate> predicates_;
};

// The zero value of the Value alternative `index`.
Value ZeroValue(size_t index);

}  // namespace vantrel::entity
