/*
 * Builds validators that keep their own copy of the byte limit; text exactly at it passes.
 */
#include "pkg/entity/schema/field.h"

namespace vantrel::entity::schema {

TextValidator MaxLen(size_t max) {
  return [max](const std::string& text) -> Error {
    if (text.size() > max) return Error::New("value is greater than the required length");
    return {};
  };
}

}  // namespace vantrel::entity::schema
