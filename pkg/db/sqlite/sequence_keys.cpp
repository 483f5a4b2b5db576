/*
 * Finds the sequences rows whose id is not canonical text and keeps their UUID and stored value
 * for later statements. Read works in two steps, first collecting the odd rows and then checking
 * each against the canonical ones; Key afterwards only looks up.
 */
#include "pkg/db/sqlite/sequence_keys.h"

#include <fmt/format.h>

#include "platform/go_text.h"
#include "platform/sql/scan.h"

namespace vantrel::sqlite {

namespace {

// Every id that is not 36 characters of lower-case text; the table is small
// and the back-fill passes over it at every open too.
constexpr std::string_view kOtherForms =
    "SELECT id FROM sequences WHERE typeof(id) <> 'text' OR length(id) <> 36 OR id <> lower(id)";
constexpr std::string_view kCanonicalRow = "SELECT count(*) FROM sequences WHERE id = ?";

// A stored value as a user would look for it in the file.
std::string Spelling(const sqlrt::Arg& value) {
  if (const auto* bytes = std::get_if<sqlrt::Bytes>(&value)) {
    std::string hex;
    // Two digits per byte keep leading zeros: the bytes 0A FF give x'0AFF', a blob literal SQLite
    // accepts.
    for (unsigned char c : *bytes) hex += fmt::format("{:02X}", c);
    return "x'" + hex + "'";
  }
  if (const auto* text = std::get_if<std::string>(&value)) return go_text::Quote(*text);
  return sqlrt::FormatArg(value);
}

Error StoredTwice(const Uuid& uuid, const sqlrt::Arg& one, const sqlrt::Arg& other) {
  return Errorf("sequence {} is stored twice, as {} and {}", uuid, Spelling(one), Spelling(other));
}

}  // namespace

Result<SequenceKeys> SequenceKeys::Read(const Context& ctx, sqlrt::Driver& pool) {
  SequenceKeys keys;
  Error err = pool.Query(ctx, kOtherForms, {}, [&](const sqlrt::Row& row) -> Error {
    Uuid uuid;
    if (row.Type(0) == sqlrt::Row::Kind::kNull || sqlrt::ScanValue(row, 0, uuid)) return {};
    sqlrt::Arg stored;
    if (row.Type(0) == sqlrt::Row::Kind::kBlob) {
      stored = sqlrt::Bytes(row.Blob(0));
    } else {
      stored = std::string(row.Text(0));
    }
    // emplace leaves an existing entry alone, so when a second row yields the same UUID,
    // it->second is still the first row's value and both spellings reach the message.
    auto [it, added] = keys.aliases_.emplace(uuid, stored);
    return added ? Error() : StoredTwice(uuid, it->second, stored);
  });
  if (err) return Fail(err);
  // The first query skips canonical rows, so a UUID held once in upper case and once canonically
  // shows up only here. Without aliases no further query runs.
  for (const auto& [uuid, stored] : keys.aliases_) {
    int64_t rows = 0;
    err = pool.Query(ctx, kCanonicalRow, {uuid}, [&](const sqlrt::Row& row) { return sqlrt::ScanValue(row, 0, rows); });
    if (err) return Fail(err);
    if (rows > 0) return Fail(StoredTwice(uuid, uuid.String(), stored));
  }
  return keys;
}

sqlrt::Arg SequenceKeys::Key(const Uuid& sequence) const {
  auto it = aliases_.find(sequence);
  return it == aliases_.end() ? sqlrt::Arg(sequence.String()) : it->second;
}

}  // namespace vantrel::sqlite
