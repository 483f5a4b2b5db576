// The query context: one record per query builder that names the running
// operation, the entity and the paging and fields of the query. The first
// terminal operation of a call attaches it to the call's context, where
// interceptors find it; nested operations keep the outer one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"

namespace vantrel::entity {

struct QueryContext {
  std::string type;  // "Measurement", "BaseTime", "Sequence" or "Chunk"
  std::string op;    // the outermost operation of the call, empty until one ran
  std::optional<bool> unique;
  std::optional<int64_t> limit;
  std::optional<int64_t> offset;
  std::vector<std::string> fields;  // the selected fields, in order
};

// Operation names as the terminal operations record them.
inline constexpr std::string_view kOpFirst = "First";
inline constexpr std::string_view kOpFirstID = "FirstID";
inline constexpr std::string_view kOpOnly = "Only";
inline constexpr std::string_view kOpOnlyID = "OnlyID";
inline constexpr std::string_view kOpAll = "All";
inline constexpr std::string_view kOpIDs = "IDs";
inline constexpr std::string_view kOpCount = "Count";
inline constexpr std::string_view kOpExist = "Exist";
inline constexpr std::string_view kOpSelect = "Select";
inline constexpr std::string_view kOpGroupBy = "GroupBy";

// When `ctx` already carries a query context (of this query or any other),
// returns `ctx` unchanged and leaves `qc` alone; otherwise writes `op` into
// `qc` and returns a child of `ctx` that carries `qc`.
Context setContextOp(const Context& ctx, const std::shared_ptr<QueryContext>& qc, std::string_view op);

// The query context that `ctx` carries, or null.
std::shared_ptr<QueryContext> QueryFromContext(const Context& ctx);

}  // namespace vantrel::entity
