#include "pkg/entity/column_check.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/chunk/chunk.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/sequence/sequence.h"
#include "platform/go_text.h"
#include "platform/sql/builder.h"

namespace vantrel::entity {
namespace {

using ColumnTest = bool (*)(std::string_view);

// Built once under the flag, only read afterwards.
std::once_flag columns_once;
std::map<std::string_view, ColumnTest, std::less<>> columns;

}  // namespace

Error checkColumn(std::string_view table, std::string_view column) {
  std::call_once(columns_once, [] {
    columns = {
        {basetime::kTable, &basetime::ValidColumn},
        {chunk::kTable, &chunk::ValidColumn},
        {measurement::kTable, &measurement::ValidColumn},
        {sequence::kTable, &sequence::ValidColumn},
    };
  });
  auto it = columns.find(table);
  if (it == columns.end()) return Error::New(fmt::format("unknown table {}", go_text::Quote(table)));
  if (!it->second(column)) {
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
