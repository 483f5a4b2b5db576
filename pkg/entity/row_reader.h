// The row copy of the row fetch, for one statement: the binding of every
// result column is found once, from the first row's column names; then each
// column is scanned into a holder of its member's kind on the stack and taken
// into the record by the record core's rules (record.h). A column that is no
// binding is kept whole among the record's extra selected values.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "pkg/entity/record.h"
#include "platform/error.h"
#include "platform/sql/driver.h"
#include "platform/sql/scan.h"

namespace vantrel::entity {

template <class Traits>
class RowReader {
 public:
  Error Read(const sqlrt::Row& row, typename Traits::Record& rec) {
    if (!mapped_) Map(row);
    for (size_t i = 0; i < bindings_.size(); ++i) {
      const int col = static_cast<int>(i);
      const int b = bindings_[i];
      if (b < 0) {
        sqlrt::ScanHolder h = sqlrt::AnyHolder{};
        if (Error err = sqlrt::ScanColumn(row, col, h)) return err;
        rec.selectValues.insert_or_assign(names_[i], std::move(h));
        continue;
      }
      Error err = record::WithBinding<Traits>(static_cast<size_t>(b), [&](auto member) -> Error {
        using M = typename record::MemberOf<decltype(member)>::type;
        sqlrt::ScanHolder h = record::Holder<M>{};
        if (Error e = sqlrt::ScanColumn(row, col, h)) return e;
        record::Take(rec.*member, std::get<record::Holder<M>>(h), b == 0);
        return {};
      });
      if (err) return err;
    }
    return {};
  }

 private:
  void Map(const sqlrt::Row& row) {
    const int n = row.ColumnCount();
    for (int i = 0; i < n; ++i) {
      names_.emplace_back(row.ColumnName(i));
      bindings_.push_back(record::BindingOf<Traits>(names_.back()));
    }
    mapped_ = true;
  }

  bool mapped_ = false;
  std::vector<std::string> names_;
  std::vector<int> bindings_;  // per result column: the binding, or -1
};

}  // namespace vantrel::entity
