/*
 * Runs one statement with type-erased arguments on the driver. Exec takes the store lock, turns
 * each std::any into a driver value through ToArg, in order, and runs the statement only when all
 * of them converted. ToArg tries a fixed list of types, with Take testing and widening one type at
 * a time.
 */
#include "pkg/db/sqlite/executer.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/uuid.h"

namespace vantrel::sqlite {

namespace {

// Matches the exact stored type only, as any_cast does: a char* is not taken as const char*. On a
// mismatch `out` stays untouched, so the next type can be tried.
template <class T>
bool Take(const std::any& value, sqlrt::Arg& out) {
  const T* v = std::any_cast<T>(&value);
  if (v == nullptr) return false;
  // bool has to be caught here: it counts as an unsigned integral type and would otherwise be
  // widened to uint64_t.
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, uint64_t> || std::is_same_v<T, double> ||
                std::is_same_v<T, std::string> || std::is_same_v<T, sqlrt::Bytes> || std::is_same_v<T, Uuid>) {
    out = *v;
  } else if constexpr (std::is_floating_point_v<T>) {
    out = static_cast<double>(*v);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    out = static_cast<uint64_t>(*v);
  } else if constexpr (std::is_integral_v<T>) {
    out = static_cast<int64_t>(*v);
  } else if constexpr (std::is_same_v<T, const char*>) {
    // A null pointer becomes SQL null; building a std::string from it would be undefined.
    out = *v == nullptr ? sqlrt::Arg{} : sqlrt::Arg{std::string(*v)};
  } else {
    out = std::string(*v);  // std::string_view
  }
  return true;
}

}  // namespace

Result<sqlrt::Arg> ToArg(const std::any& value) {
  if (!value.has_value() || value.type() == typeid(std::nullptr_t) || value.type() == typeid(std::monostate)) {
    return sqlrt::Arg{};
  }
  sqlrt::Arg out;
  // Some of these names are the same type on a given platform, such as int and int32_t; the repeat
  // is harmless because the first match ends the chain.
  if (Take<bool>(value, out) || Take<int>(value, out) || Take<int64_t>(value, out) || Take<long long>(value, out) ||
      Take<int32_t>(value, out) || Take<int16_t>(value, out) || Take<int8_t>(value, out) ||
      Take<uint64_t>(value, out) || Take<unsigned long long>(value, out) || Take<uint32_t>(value, out) ||
      Take<uint16_t>(value, out) || Take<uint8_t>(value, out) || Take<double>(value, out) ||
      Take<float>(value, out) || Take<std::string>(value, out) || Take<const char*>(value, out) ||
      Take<std::string_view>(value, out) || Take<sqlrt::Bytes>(value, out) || Take<Uuid>(value, out)) {
    return out;
  }
  return Fail(Errorf("sqlite: unsupported argument type {}", value.type().name()));
}

Error Executer::Exec(const Context& ctx, std::string_view statement, const std::vector<std::any>& args) {
  std::lock_guard lock(*mu);
  sqlrt::Args bound;
  bound.reserve(args.size());
  for (const std::any& a : args) {
    Result<sqlrt::Arg> arg = ToArg(a);
    if (!arg) return arg.error();
    bound.push_back(std::move(*arg));
  }
  auto res = drv->Exec(ctx, statement, bound);
  return res ? Error() : res.error();
}

}  // namespace vantrel::sqlite
