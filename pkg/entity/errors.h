// The errors the entity layer returns: payloads of vantrel::Error found with
// As<entity::NotFoundError>(err) and the like. Every text the layer makes
// itself begins with kErrorPrefix.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::entity {

inline constexpr std::string_view kErrorPrefix = "entity: ";

// A failed check of a field, an edge or the id. Text: the wrapped error's.
struct ValidationError {
  std::string Name;
  Error err;
};
// A missing row or owner. Text: "entity: <label> not found".
struct NotFoundError {
  std::string label;
};
// More than one row where one was asked for. Text: "entity: <label> not singular".
struct NotSingularError {
  std::string label;
};
// An edge read that was not loaded. Text: "entity: <edge> edge was not loaded".
struct NotLoadedError {
  std::string edge;
};
// A violated database constraint. Text: "entity: constraint failed: <msg>";
// it wraps the driver's error.
struct ConstraintError {
  std::string msg;
  Error wrap;
};

Error NewValidationError(std::string name, Error err);
Error NewNotFoundError(std::string label);
Error NewNotSingularError(std::string label);
Error NewNotLoadedError(std::string edge);
Error NewConstraintError(std::string msg, Error wrap);

// True when `err` is or wraps, at any depth, a NotFoundError.
bool IsNotFound(const Error& err);

// The one shared value with which Client::Tx refuses a transaction inside a
// transaction: "entity: cannot start a transaction within a transaction".
extern const Error kErrTxStarted;

}  // namespace vantrel::entity
