/*
 * Builds the entity layer's errors: each factory composes the text, then attaches a typed payload
 * that As can find later. Validation and constraint errors also hand on their cause, so Unwrap and
 * Is can reach it.
 */
#include "pkg/entity/errors.h"

#include <fmt/format.h>

namespace vantrel::entity {

// The field name goes into the payload alone; a caller who wants it in the text must read it from
// there.
Error NewValidationError(std::string name, Error err) {
  std::string text = err.Message();
  return Error::WithPayload(ValidationError{std::move(name), err}, std::move(text), err);
}

Error NewNotFoundError(std::string label) {
  // The text is formatted before label is moved into the payload; in the reverse order it would be
  // built from a moved-from string. The factories below keep the same order.
  std::string text = fmt::format("{}{} not found", kErrorPrefix, label);
  return Error::WithPayload(NotFoundError{std::move(label)}, std::move(text));
}

Error NewNotSingularError(std::string label) {
  std::string text = fmt::format("{}{} not singular", kErrorPrefix, label);
  return Error::WithPayload(NotSingularError{std::move(label)}, std::move(text));
}

Error NewNotLoadedError(std::string edge) {
  std::string text = fmt::format("{}{} edge was not loaded", kErrorPrefix, edge);
  return Error::WithPayload(NotLoadedError{std::move(edge)}, std::move(text));
}

Error NewConstraintError(std::string msg, Error wrap) {
  std::string text = fmt::format("{}constraint failed: {}", kErrorPrefix, msg);
  return Error::WithPayload(ConstraintError{std::move(msg), wrap}, std::move(text), wrap);
}

bool IsNotFound(const Error& err) { return As<NotFoundError>(err) != nullptr; }

// Built during dynamic initialization, so static initializers in other source files can't count on
// it being ready.
const Error kErrTxStarted =
    Error::New(fmt::format("{}cannot start a transaction within a transaction", kErrorPrefix));

}  // namespace vantrel::entity
