#include "pkg/entity/column_check.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "pkg/entity/descriptor.h"
#include "pkg/entity/entities.h"
#include "pkg/entity/errors.h"
#include "platform/go_text.h"
#include "platform/sql/builder.h"

namespace vantrel::entity {
namespace {

// The descriptor of each entity's table. Built once under the flag, only
// read afterwards.
std::once_flag tables_once;
std::map<std::string_view, const EntityDescriptor*, std::less<>> tables;

}  // namespace

Error checkColumn(std::string_view table, std::string_view column) {
  std::call_once(tables_once,
                 [] { ForEachEntity([]<class E>() { tables.emplace(E::Descriptor().table, &E::Descriptor()); }); });
  auto it = tables.find(table);
  if (it == tables.end()) return Error::New(fmt::format("unknown table {}", go_text::Quote(table)));
  if (!ValidColumn(*it->second, column)) {
    return Error::New(fmt::format("unknown column {} for table {}", go_text::Quote(column), go_text::Quote(table)));
  }
  return {};
}

std::function<void(sqlrt::Selector&)> CheckedAsc(std::vector<std::string> cols) {
  return [cols = std::move(cols)](sqlrt::Selector& s) {
    for (const std::string& c : cols) {
      if (Error err = checkColumn(s.Table(), c)) {
        s.AddError(NewValidationError(c, Errorf("{}{}", kErrorPrefix, err)));
      }
      s.OrderBy(sqlrt::Asc(s.C(c)));
    }
  };
}

}  // namespace vantrel::entity
