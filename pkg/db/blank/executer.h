// The statement runner of stores that have no statements: accepts anything,
// does nothing.
// Kept for completeness; unused by the command.
#pragma once

#include <any>
#include <string_view>
#include <vector>

#include "pkg/model/repository.h"

namespace vantrel::blank {

class Executer final : public model::Executer {
 public:
  Error Exec(const Context& ctx, std::string_view statement,
             const std::vector<std::any>& args) override;
};

}  // namespace vantrel::blank
