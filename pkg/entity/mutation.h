// The generic change-set interface that hooks see: every change set of the
// four entities implements these 21 operations over field and edge names.
// Names are the storage column names the per-entity packages list
// (measurement::kFieldNameAndDescriptionUploaded is "base_time_type_uploaded").
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/entity/op.h"
#include "pkg/entity/value.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::entity {

class Mutation {
 public:
  virtual ~Mutation() = default;

  // Adds to the pending increment of a numeric field.
  virtual Error AddField(std::string_view name, const Value& value) = 0;
  virtual std::vector<std::string> AddedEdges() const = 0;
  // The pending increment and true; zero of the increment type and false
  // for a numeric field without one; no value and false for other names.
  virtual std::pair<Value, bool> AddedField(std::string_view name) const = 0;
  virtual std::vector<std::string> AddedFields() const = 0;
  virtual std::vector<Value> AddedIDs(std::string_view name) const = 0;
  // Clears an edge to a single row.
  virtual Error ClearEdge(std::string_view name) = 0;
  // Clears a nullable field.
  virtual Error ClearField(std::string_view name) = 0;
  virtual std::vector<std::string> ClearedEdges() const = 0;
  virtual std::vector<std::string> ClearedFields() const = 0;
  virtual bool EdgeCleared(std::string_view name) const = 0;
  // The value and true; zero of the field's type and false for a field
  // without one; no value and false for other names.
  virtual std::pair<Value, bool> Field(std::string_view name) const = 0;
  virtual bool FieldCleared(std::string_view name) const = 0;
  virtual std::vector<std::string> Fields() const = 0;
  // The field of the stored row (update-one change sets only).
  virtual Result<Value> OldField(const Context& ctx, std::string_view name) = 0;
  virtual entity::Op Op() const = 0;
  virtual std::vector<std::string> RemovedEdges() const = 0;
  virtual std::vector<Value> RemovedIDs(std::string_view name) const = 0;
  virtual Error ResetEdge(std::string_view name) = 0;
  virtual Error ResetField(std::string_view name) = 0;
  // Takes only a value of exactly the field's type.
  virtual Error SetField(std::string_view name, const Value& value) = 0;
  // "Measurement", "BaseTime", "Sequence" or "Chunk".
  virtual std::string Type() const = 0;
};

// The %T text of a change set: "*entity.BaseTimeMutation" for the four of
// this layer, the C++ type's name for any other.
std::string MutationTypeName(const Mutation& m);

}  // namespace vantrel::entity
