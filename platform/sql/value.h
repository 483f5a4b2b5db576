// The values that travel between the SQL runtime and its callers: bound
// arguments, raw bytes and the column kinds the entity layer hands over.
// Every value reaches a statement as a bound argument, never as text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::sqlrt {

// Raw bytes: a distinct type (not text) that moves into and out of
// std::string without a copy. Its constructors are explicit, so a text
// literal or a std::string converts to an Arg as text, never as bytes.
class Bytes : public std::string {
 public:
  Bytes() = default;
  explicit Bytes(std::string s) : std::string(std::move(s)) {}
  explicit Bytes(std::string_view s) : std::string(s) {}
  explicit Bytes(const char* s) : std::string(s) {}
  Bytes(const char* data, size_t size) : std::string(data, size) {}
};

// One bound argument. bool binds as 0/1, uint64 as its 64 bits in a signed
// integer, Uuid as its 36-character lower-case text, Bytes as a blob (an
// empty one as a zero-length blob, never NULL), monostate as NULL.
// An uint32_t converts to both integer alternatives: cast it to int64_t.
using Arg = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Bytes, Uuid>;
using Args = std::vector<Arg>;

// Go's %v of one value: "<nil>", "true", "42", "1.5", the text as it is,
// bytes as "[1 2 3]", a UUID as its 36-character text.
std::string FormatArg(const Arg& arg);
// Go's %v of a []any: the values separated by blanks in square brackets,
// "[1 abc true <nil> [1 2 3] 3f1c...]".
std::string FormatArgs(const Args& args);

// Column kinds handed to the runtime by the entity layer.
enum class FieldType { kBool, kUuid, kEnum, kString, kInt64, kUint32, kUint64, kBytes };

// The largest number of variables one statement may carry. Debian's library
// allows more (250000); this bound is the library's historical default, so
// statements stay valid on any build.
inline constexpr size_t kMaxVariables = 32766;
// The longest IN list a caller builds in one statement, leaving room for
// the statement's other variables; longer lists are split by the caller,
// with ForEachInList.
inline constexpr size_t kMaxInList = 32000;

// Calls fn with each consecutive piece of `values` of at most kMaxInList
// entries, in order, and returns the first error it gives; an empty list
// gives no call.
template <class T, class Fn>
Error ForEachInList(const std::vector<T>& values, Fn&& fn) {
  for (size_t at = 0; at < values.size(); at += kMaxInList) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(at);
    const auto n = static_cast<std::ptrdiff_t>(std::min(kMaxInList, values.size() - at));
    if (Error err = fn(std::vector<T>(first, first + n))) return err;
  }
  return {};
}

}  // namespace vantrel::sqlrt
