/*
 * Turns one column of a result row into a C++ value, choosing the conversion by the storage class
 * the row reports for it. The Read helpers hold the conversion rules and return an error for what
 * does not fit. ScanColumn picks a helper by the holder's alternative, settles NULL for the
 * holders that can express it, and names the column in an error. The ScanValue overloads go
 * straight to the helpers, so their callers add the column name through detail::ColumnError. No
 * state is kept between calls.
 */
#include "platform/sql/scan.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/go_text.h"

namespace vantrel::sqlrt {

namespace {

// A value from the file, quoted and cut short for a message.
std::string Shown(std::string_view text) {
  // The limit counts bytes of the raw text, before quoting. A text of 65 bytes shows its first 64,
  // and the dots stand outside the closing quote.
  constexpr size_t kMax = 64;
  if (text.size() <= kMax) return go_text::Quote(text);
  return go_text::Quote(text.substr(0, kMax)) + "...";
}

std::string_view KindText(Row::Kind kind) {
  switch (kind) {
    case Row::Kind::kNull:
      return "NULL";
    case Row::Kind::kInteger:
      return "an integer";
    case Row::Kind::kFloat:
      return "a float";
    case Row::Kind::kText:
      return "a text";
    case Row::Kind::kBlob:
      return "a blob";
  }
  // Reached only by a kind outside the enumerators above.
  return "a value";
}

Error Unreadable(Row::Kind kind, std::string_view as) { return Errorf("cannot read {} as {}", KindText(kind), as); }

// Succeeds only when the number takes up the whole text: from_chars stops at the first character
// that does not fit, so "12abc" leaves ptr short of end. Leading spaces and a leading plus sign
// are refused too. In that "12abc" case `out` already holds 12, so callers must go by the result.
// ReadDouble uses this with a double as well.
template <class Int>
bool ParseWhole(std::string_view text, Int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

// The column as a signed 64-bit integer: INTEGER as it is, a FLOAT only
// when it is a whole number in range, TEXT and BLOB when they hold a
// decimal integer.
Error ReadInt64(const Row& row, int i, int64_t& out) {
  const Row::Kind kind = row.Type(i);
  switch (kind) {
    case Row::Kind::kInteger:
      out = row.Int64(i);
      return {};
    case Row::Kind::kFloat: {
      // The test below refuses 2.5 because truncation changes it, NaN because it never equals
      // itself, and the infinities by the range.
      const double d = row.Double(i);
      // 2^63 is exactly representable; values below it convert exactly.
      if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        // Must stay behind the range test: casting a double outside the int64_t range is undefined
        // behaviour.
        out = static_cast<int64_t>(d);
        return {};
      }
      return Errorf("cannot read the float {} as an integer", go_text::FormatFloat(d));
    }
    case Row::Kind::kText:
    case Row::Kind::kBlob: {
      // A blob's bytes are taken as characters, so x'3132' reads as 12.
      const std::string_view text = kind == Row::Kind::kText ? row.Text(i) : row.Blob(i);
      if (ParseWhole(text, out)) return {};
      return Errorf("cannot read the text {} as an integer", Shown(text));
    }
    case Row::Kind::kNull:
      break;
  }
  return Unreadable(kind, "an integer");
}

// Takes the full unsigned range from text, which ReadInt64 alone could not. Integers, floats and
// any text that fails here go on to ReadInt64, which also supplies the error.
Error ReadUint64(const Row& row, int i, uint64_t& out) {
  const Row::Kind kind = row.Type(i);
  if (kind == Row::Kind::kText || kind == Row::Kind::kBlob) {
    const std::string_view text = kind == Row::Kind::kText ? row.Text(i) : row.Blob(i);
    // "18446744073709551615" succeeds here. "-1" does not, since from_chars takes no minus sign
    // for an unsigned type; it is then read as signed below.
    if (ParseWhole(text, out)) return {};
  }
  // An unsigned value above the signed range is stored as its 64 bits.
  int64_t v = 0;
  if (Error err = ReadInt64(row, i, v)) return err;
  // The conversion is modulo 2^64, so a stored -1 comes out as 18446744073709551615.
  out = static_cast<uint64_t>(v);
  return {};
}

Error ReadDouble(const Row& row, int i, double& out) {
  const Row::Kind kind = row.Type(i);
  switch (kind) {
    case Row::Kind::kInteger:
      // Beyond 2^53 not every integer has an exact double; 9007199254740993 is the first positive
      // one without.
      out = static_cast<double>(row.Int64(i));
      return {};
    case Row::Kind::kFloat:
      out = row.Double(i);
      return {};
    case Row::Kind::kText:
    case Row::Kind::kBlob: {
      const std::string_view text = kind == Row::Kind::kText ? row.Text(i) : row.Blob(i);
      if (ParseWhole(text, out)) return {};
      return Errorf("cannot read the text {} as a float", Shown(text));
    }
    case Row::Kind::kNull:
      break;
  }
  return Unreadable(kind, "a float");
}

// Strict on purpose of meaning: only 0 and 1 count among integers, and a float is refused even
// when it is 1.0. `out` is written only on success.
Error ReadBool(const Row& row, int i, bool& out) {
  const Row::Kind kind = row.Type(i);
  switch (kind) {
    case Row::Kind::kInteger: {
      const int64_t v = row.Int64(i);
      if (v == 0 || v == 1) {
        out = v == 1;
        return {};
      }
      return Errorf("cannot read the integer {} as a bool", v);
    }
    case Row::Kind::kText:
    case Row::Kind::kBlob: {
      const std::string_view t = kind == Row::Kind::kText ? row.Text(i) : row.Blob(i);
      if (t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True") {
        out = true;
        return {};
      }
      if (t == "0" || t == "f" || t == "F" || t == "FALSE" || t == "false" || t == "False") {
        out = false;
        return {};
      }
      return Errorf("cannot read the text {} as a bool", Shown(t));
    }
    case Row::Kind::kFloat:
    case Row::Kind::kNull:
      break;
  }
  return Unreadable(kind, "a bool");
}

// TEXT and BLOB as they are; numbers in their text form.
Error ReadString(const Row& row, int i, std::string& out) {
  const Row::Kind kind = row.Type(i);
  switch (kind) {
    case Row::Kind::kText:
      out.assign(row.Text(i));
      return {};
    case Row::Kind::kBlob:
      out.assign(row.Blob(i));
      return {};
    case Row::Kind::kInteger:
      out = fmt::format("{}", row.Int64(i));
      return {};
    case Row::Kind::kFloat:
      out = go_text::FormatFloat(row.Double(i));
      return {};
    case Row::Kind::kNull:
      break;
  }
  return Unreadable(kind, "a text");
}

// BLOB and TEXT, copied once into `out`; NULL gives no bytes.
Error ReadBytes(const Row& row, int i, Bytes& out) {
  const Row::Kind kind = row.Type(i);
  switch (kind) {
    case Row::Kind::kBlob:
      out.assign(row.Blob(i));
      return {};
    case Row::Kind::kText:
      out.assign(row.Text(i));
      return {};
    case Row::Kind::kNull:
      // Without this a reused buffer would keep the bytes of an earlier row.
      out.clear();
      return {};
    case Row::Kind::kInteger:
    case Row::Kind::kFloat:
      break;
  }
  return Unreadable(kind, "bytes");
}

// A text that parses as a UUID, or a 16-byte blob as the raw UUID (a blob
// of another length is read as text).
Error ReadUuid(const Row& row, int i, Uuid& out) {
  const Row::Kind kind = row.Type(i);
  if (kind == Row::Kind::kBlob) {
    const std::string_view b = row.Blob(i);
    // The length alone decides: 16 bytes are taken as the raw value and are not tried as text.
    if (b.size() == 16) {
      std::array<uint8_t, 16> raw{};
      for (size_t k = 0; k < 16; ++k) raw[k] = static_cast<uint8_t>(b[k]);
      out = Uuid(raw);
      return {};
    }
  }
  // A blob gets here only with another length, for example 36 bytes that spell the hyphenated
  // form.
  if (kind == Row::Kind::kText || kind == Row::Kind::kBlob) {
    auto u = Uuid::Parse(kind == Row::Kind::kText ? row.Text(i) : row.Blob(i));
    // The parser's own error is passed on, which is how "invalid UUID length: 5" ends up in the
    // scan message.
    if (!u) return u.error();
    out = *u;
    return {};
  }
  return Unreadable(kind, "a UUID");
}

// Reads at 64 bits first, then checks the range, so an oversized value is an error and is not cut
// to its low bits. It suits only types whose limits fit in int64_t. With uint64_t the maximum
// would convert to -1 and refuse every value, which is why that type has ReadUint64.
template <class Narrow>
Error ReadNarrow(const Row& row, int i, Narrow& out) {
  int64_t v = 0;
  if (Error err = ReadInt64(row, i, v)) return err;
  // For uint32_t, 4294967295 passes and 4294967296 does not. A negative value is refused as well,
  // unlike in ReadUint64.
  if (v < static_cast<int64_t>(std::numeric_limits<Narrow>::min()) ||
      v > static_cast<int64_t>(std::numeric_limits<Narrow>::max())) {
    return Errorf("the integer {} is out of range", v);
  }
  out = static_cast<Narrow>(v);
  return {};
}

bool IsNull(const Row& row, int i) { return row.Type(i) == Row::Kind::kNull; }

}  // namespace

std::string_view TypeName(const ScanHolder& holder) {
  // Indexed by the variant's alternative, so the order must be that of ScanHolder.
  static constexpr std::string_view kNames[] = {"*sqlrt.NullInt64", "*sqlrt.NullString", "*sqlrt.NullBool",
                                                "*sqlrt.NullFloat64", "*uuid.UUID", "*sqlrt.NullScanner",
                                                "*[]uint8", "*sqlrt.Any"};
  // Catches a missing or extra name, but not two names in the wrong order.
  static_assert(std::size(kNames) == std::variant_size_v<ScanHolder>);
  return kNames[holder.index()];
}

// Each scan overwrites what the holder had before, so one holder can serve row after row. In the
// holders with a `valid` flag it says only that the column was not NULL; it stays true when the
// conversion fails, so look at the error first.
Error ScanColumn(const Row& row, int i, ScanHolder& holder) {
  struct Visitor {
    const Row& row;
    int i;
    Error operator()(NullInt64& h) const {
      h.valid = !IsNull(row, i);
      h.value = 0;
      return h.valid ? ReadInt64(row, i, h.value) : Error();
    }
    Error operator()(NullString& h) const {
      h.valid = !IsNull(row, i);
      h.value.clear();
      return h.valid ? ReadString(row, i, h.value) : Error();
    }
    Error operator()(NullBool& h) const {
      h.valid = !IsNull(row, i);
      h.value = false;
      return h.valid ? ReadBool(row, i, h.value) : Error();
    }
    Error operator()(NullFloat64& h) const {
      h.valid = !IsNull(row, i);
      h.value = 0;
      return h.valid ? ReadDouble(row, i, h.value) : Error();
    }
    // No NULL test here: ReadUuid refuses NULL, as this holder has no way to show it.
    Error operator()(UuidHolder& h) const { return ReadUuid(row, i, h.value); }
    Error operator()(NullUuid& h) const {
      h.value.reset();
      if (IsNull(row, i)) return {};
      // Read into a local so that a failed conversion leaves the optional empty.
      Uuid u;
      if (Error err = ReadUuid(row, i, u)) return err;
      h.value = u;
      return {};
    }
    Error operator()(BytesHolder& h) const { return ReadBytes(row, i, h.value); }
    Error operator()(AnyHolder& h) const {
      // Nothing is converted, so this overload has no failing case. Text and blob are copied into
      // the holder and do not depend on the row afterwards.
      switch (row.Type(i)) {
        case Row::Kind::kNull:
          h.value = std::monostate{};
          break;
        case Row::Kind::kInteger:
          h.value = row.Int64(i);
          break;
        case Row::Kind::kFloat:
          h.value = row.Double(i);
          break;
        case Row::Kind::kText:
          h.value = std::string(row.Text(i));
          break;
        case Row::Kind::kBlob:
          h.value = Bytes(row.Blob(i));
          break;
      }
      return {};
    }
  };
  // The one place where a holder's error gets the column index and name.
  if (Error err = std::visit(Visitor{row, i}, holder)) return detail::ColumnError(row, i, err);
  return {};
}

Error ScanValue(const Row& row, int i, std::string& out) { return ReadString(row, i, out); }
// NULL gives empty bytes without an error; the other overloads here refuse it.
Error ScanValue(const Row& row, int i, Bytes& out) { return ReadBytes(row, i, out); }
Error ScanValue(const Row& row, int i, bool& out) { return ReadBool(row, i, out); }
Error ScanValue(const Row& row, int i, int64_t& out) { return ReadInt64(row, i, out); }
Error ScanValue(const Row& row, int i, int32_t& out) { return ReadNarrow(row, i, out); }
Error ScanValue(const Row& row, int i, uint32_t& out) { return ReadNarrow(row, i, out); }
Error ScanValue(const Row& row, int i, uint64_t& out) { return ReadUint64(row, i, out); }
Error ScanValue(const Row& row, int i, double& out) { return ReadDouble(row, i, out); }
Error ScanValue(const Row& row, int i, Uuid& out) { return ReadUuid(row, i, out); }

namespace detail {

// The index counts from zero, and the cause's text ends the message.
Error ColumnError(const Row& row, int i, const Error& cause) {
  return Errorf("sql: Scan error on column index {}, name {}: {}", i, go_text::Quote(row.ColumnName(i)), cause);
}

// This error and the next concern the shape of the result, not a value, so they carry no column
// index.
Error PlainListColumnsError(int columns) {
  return Errorf("sqlrt: a list of plain values takes one result column, the result has {}", columns);
}

Error MissingFieldError(std::string_view column) {
  return Errorf("sqlrt: no field of the record takes the result column {}", go_text::Quote(column));
}

}  // namespace detail

}  // namespace vantrel::sqlrt
