/*
 * Turns a list of names into a sorter that ranks each column by the position of its header in that
 * list.
 */
#include "pkg/encoding/recode/sorter.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace vantrel::recode {

Sorter SpecificOrderSorterBuilder(std::vector<std::string> names) {
  std::unordered_map<std::string, size_t> rank;
  for (size_t i = 0; i < names.size(); ++i) rank.emplace(names[i], i);  // the first mention counts
  // The sorter owns its ranks and can outlive this call. Unlisted headers share the rank
  // names.size(), one above the highest listed, so they tie and the stable sort keeps their order.
  return [rank = std::move(rank), unlisted = names.size()](Columns& columns) {
    const auto rank_of = [&](const std::unique_ptr<Column>& c) {
      auto it = rank.find(c->GetHeader());
      return it == rank.end() ? unlisted : it->second;
    };
    std::stable_sort(columns.begin(), columns.end(),
                     [&](const auto& a, const auto& b) { return rank_of(a) < rank_of(b); });
  };
}

}  // namespace vantrel::recode
