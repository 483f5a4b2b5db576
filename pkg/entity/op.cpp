/*
 * Names a set holding exactly one of the five kinds; a combined or empty set prints its bits, so 0
 * gives "Op(0)".
 */
#include "pkg/entity/op.h"

#include <fmt/format.h>

namespace vantrel::entity {

std::string Op::String() const {
  switch (bits_) {
    case 1: return "OpCreate";
    case 2: return "OpUpdate";
    case 4: return "OpUpdateOne";
    case 8: return "OpDelete";
    case 16: return "OpDeleteOne";
    default: return fmt::format("Op({})", bits_);
  }
}

}  // namespace vantrel::entity
