// Reading result columns: scan holders that the entity records hand out per
// column, filling them from a row (ScanColumn), and the row scanner that
// fills a caller's list (ScanSlice). SQLite files are outside input: a value
// of the wrong storage class or one that does not convert is an error naming
// the column, never a crash or a silently wrong value.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/sql/driver.h"
#include "platform/sql/value.h"
#include "platform/uuid.h"

namespace vantrel::sqlrt {

// Holders. Integers take INTEGER values (and integral FLOAT or decimal TEXT);
// bools take 0/1 (and the texts 1 t T TRUE true True 0 f F FALSE false False);
// texts take TEXT and BLOB (and numbers in their text form); floats take
// numbers and numeric text; UUIDs take a text that parses or a 16-byte blob
// as the raw UUID; bytes take BLOB and TEXT.
struct NullInt64 { int64_t value = 0; bool valid = false; };
struct NullString { std::string value{}; bool valid = false; };
struct NullBool { bool value = false; bool valid = false; };
struct NullFloat64 { double value = 0; bool valid = false; };
struct UuidHolder { Uuid value{}; };                 // NULL is a scan error
struct NullUuid { std::optional<Uuid> value{}; };     // NULL leaves it empty
struct BytesHolder { Bytes value{}; };                // NULL gives empty bytes
// Accepts any value and keeps the driver's own type for it: NULL, INTEGER,
// FLOAT, TEXT or BLOB.
struct AnyHolder { std::variant<std::monostate, int64_t, double, std::string, Bytes> value{}; };

using ScanHolder = std::variant<NullInt64, NullString, NullBool, NullFloat64, UuidHolder, NullUuid, BytesHolder, AnyHolder>;

// The %T text of a holder: "*sqlrt.NullInt64", "*sqlrt.NullString",
// "*sqlrt.NullBool", "*sqlrt.NullFloat64", "*uuid.UUID", "*sqlrt.NullScanner",
// "*[]uint8", "*sqlrt.Any".
std::string_view TypeName(const ScanHolder& holder);

// Fills one holder from column i of the row. A value that does not convert
// is an error naming the column:
// "sql: Scan error on column index 2, name \"edge_uuid\": invalid UUID length: 5".
Error ScanColumn(const Row& row, int i, ScanHolder& holder);

// The plain values a caller list or a record field can take: std::string,
// Bytes, bool, int64_t, int32_t, int, uint32_t, uint64_t, double, Uuid, and
// std::optional of each (NULL gives an empty optional; NULL into any other
// type is an error). Integers narrower than 64 bits must fit.
Error ScanValue(const Row& row, int i, std::string& out);
Error ScanValue(const Row& row, int i, Bytes& out);
Error ScanValue(const Row& row, int i, bool& out);
Error ScanValue(const Row& row, int i, int64_t& out);
Error ScanValue(const Row& row, int i, int32_t& out);
Error ScanValue(const Row& row, int i, uint32_t& out);
Error ScanValue(const Row& row, int i, uint64_t& out);
Error ScanValue(const Row& row, int i, double& out);
Error ScanValue(const Row& row, int i, Uuid& out);
template <class T>
Error ScanValue(const Row& row, int i, std::optional<T>& out) {
  if (row.Type(i) == Row::Kind::kNull) {
    out.reset();
    return {};
  }
  T v{};
  if (Error err = ScanValue(row, i, v)) return err;
  out = std::move(v);
  return {};
}

// One named field of a record type for the row scanner.
template <class T, class M>
struct FieldRef {
  std::string_view name;
  M T::*member;
};
template <class T, class M>
constexpr FieldRef<T, M> Field(std::string_view name, M T::*member) {
  return {name, member};
}

// Specialise for a record type the row scanner fills: the result column
// whose name equals a field's name goes into that field.
//
//   template <> struct sqlrt::ScanFields<schema::ChunkAbstract> {
//     static constexpr auto kFields = std::make_tuple(
//         sqlrt::Field("id", &schema::ChunkAbstract::ID),
//         sqlrt::Field("size", &schema::ChunkAbstract::Size));
//   };
template <class T>
struct ScanFields;

namespace detail {

template <class T, class = void>
struct HasScanFields : std::false_type {};
template <class T>
struct HasScanFields<T, std::void_t<decltype(ScanFields<T>::kFields)>> : std::true_type {};

template <class T>
struct IsPlainScanValue {
  static constexpr bool value = requires(const Row& r, T& v) { { ScanValue(r, 0, v) } -> std::same_as<Error>; };
};

// "sql: Scan error on column index i, name \"n\": <cause>"
Error ColumnError(const Row& row, int i, const Error& cause);
Error PlainListColumnsError(int columns);
Error MissingFieldError(std::string_view column);

// Finds, for each result column, the field of T it fills (by name).
template <class T>
Error MapColumns(const Row& row, std::vector<int>& field_of_column) {
  const int n = row.ColumnCount();
  field_of_column.assign(static_cast<size_t>(n), -1);
  for (int c = 0; c < n; ++c) {
    const std::string_view name = row.ColumnName(c);
    int index = 0;
    int found = -1;
    std::apply([&](const auto&... f) { ((found = (found < 0 && f.name == name) ? index : found, ++index), ...); },
               ScanFields<T>::kFields);
    if (found < 0) return MissingFieldError(name);
    field_of_column[static_cast<size_t>(c)] = found;
  }
  return {};
}

template <class T>
Error FillRecord(const Row& row, const std::vector<int>& field_of_column, T& rec) {
  for (size_t c = 0; c < field_of_column.size(); ++c) {
    const int want = field_of_column[c];
    const int col = static_cast<int>(c);
    Error err;
    int index = 0;
    std::apply([&](const auto&... f) { ((index++ == want ? (void)(err = ScanValue(row, col, rec.*(f.member))) : (void)0), ...); },
               ScanFields<T>::kFields);
    if (err) return ColumnError(row, col, err);
  }
  return {};
}

}  // namespace detail

// The row function that appends one element per row to `out`: a plain value
// (one result column required) or a record with ScanFields (every result
// column must name one of its fields). The column mapping is found once, on
// the first row.
template <class T>
RowFunc SliceScanner(std::vector<T>& out) {
  if constexpr (detail::HasScanFields<T>::value) {
    return [&out, mapping = std::vector<int>(), mapped = false](const Row& row) mutable -> Error {
      if (!mapped) {
        if (Error err = detail::MapColumns<T>(row, mapping)) return err;
        mapped = true;
      }
      T rec{};
      if (Error err = detail::FillRecord(row, mapping, rec)) return err;
      out.push_back(std::move(rec));
      return {};
    };
  } else {
    static_assert(detail::IsPlainScanValue<T>::value, "ScanSlice needs a plain value type or a ScanFields specialisation");
    return [&out](const Row& row) -> Error {
      if (row.ColumnCount() != 1) return detail::PlainListColumnsError(row.ColumnCount());
      T v{};
      if (Error err = ScanValue(row, 0, v)) return detail::ColumnError(row, 0, err);
      out.push_back(std::move(v));
      return {};
    };
  }
}

// Runs the query on the driver and appends one element per row to `out`
// (see SliceScanner). On an error the elements appended so far stay.
template <class T>
Error ScanSlice(const Context& ctx, Driver& driver, std::string_view query, const Args& args, std::vector<T>& out) {
  return driver.Query(ctx, query, args, SliceScanner(out));
}

}  // namespace vantrel::sqlrt
