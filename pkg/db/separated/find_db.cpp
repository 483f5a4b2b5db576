/*
 * Finds the databases below a root directory laid out as server URL, project UUID and database,
 * one level each. FindDB walks the levels with List, turns the directory names into a URL and a
 * UUID, and tells the kinds of database apart by extension or timestamp name. Entries of an
 * unsuitable kind are logged and skipped. A server or project directory whose name does not parse,
 * or a directory that cannot be listed, ends the search with an error and discards what was found.
 */
#include "pkg/db/separated/find_db.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pkg/log/log.h"
#include "pkg/url/server_url.h"
#include "platform/go_text.h"

namespace vantrel::separated {

namespace {

namespace fs = std::filesystem;

constexpr char kSep = fs::path::preferred_separator;

// A name or path of the tree as messages show it: the tree is outside input,
// and none of its names may act on the terminal.
std::string Shown(std::string_view name) { return go_text::EscapeControls(name); }

struct Entry {
  std::string name;
  std::string path;
  bool is_dir = false;  // a real directory; a link to one does not count
};

// Joins a name read from a directory listing to its directory by text, so
// that no name can replace the directory it lies in.
std::string Join(const std::string& dir, const std::string& name) {
  // Keeps a root of "/" from giving "//name".
  if (!dir.empty() && (dir.back() == '/' || dir.back() == kSep)) return dir + name;
  return dir + kSep + name;
}

// Works on the text alone and follows no links: "a//b/../c/" becomes "a/c", "/" stays as it is,
// and an empty root becomes ".".
std::string CleanRoot(const std::string& root) {
  std::string clean = fs::path(root).lexically_normal().make_preferred().string();
  while (clean.size() > 1 && (clean.back() == '/' || clean.back() == kSep)) clean.pop_back();
  return clean.empty() ? std::string(".") : clean;
}

// The directory's entries sorted by name.
Result<std::vector<Entry>> List(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Fail(Errorf("open {}: {}", Shown(dir), ec.message()));
  std::vector<Entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    Entry e;
    e.name = it->path().filename().string();
    e.path = Join(dir, e.name);
    // Has its own error code, so an entry whose type cannot be read counts as no directory and
    // does not end the listing.
    std::error_code type_ec;
    e.is_dir = !it->is_symlink(type_ec) && it->is_directory(type_ec);
    entries.push_back(std::move(e));
  }
  // A failed increment turns the iterator into the end iterator, so without this check a partial
  // listing would pass for a complete one.
  if (ec) return Fail(Errorf("readdir {}: {}", Shown(dir), ec.message()));
  // Directory iteration has no defined order; sorting makes the result of FindDB repeatable.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// Case matters, and only the last dot counts: "a.db" matches, "a.db-wal" and "a.db.bak" do not.
bool HasDbExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot) == ".db";
}

// Returns -1 if a character is no digit. The caller guarantees that at + n lies within the text.
int Digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool IsStoreTimestamp(std::string_view s) {
  // 0    4 6 8 9 11  15 16
  // YYYYMMDD_HHMMSS.mmm
  if (s.size() != 19 || s[8] != '_' || s[15] != '.') return false;
  // The length check above keeps these reads in range.
  int year = Digits(s, 0, 4), month = Digits(s, 4, 2), day = Digits(s, 6, 2);
  int hour = Digits(s, 9, 2), minute = Digits(s, 11, 2), second = Digits(s, 13, 2), milli = Digits(s, 16, 3);
  if (year < 0 || month < 1 || month > 12 || day < 1 || milli < 0) return false;
  // Needs the month check before it. "20230229_120000.000" fails here, as 29 is above 28.
  if (day > DaysIn(year, month)) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

Result<std::string> UnescapeServerURL(std::string_view name) {
  std::string text(name);
  if (size_t plus = text.find('+'); plus != std::string::npos) text.replace(plus, 1, "://");
  if (size_t hash = text.find('#'); hash != std::string::npos) text.replace(hash, 1, ":");
  Result<url::ServerURL> parsed = url::ParseServerURL(text);
  if (!parsed) return Fail(Errorf("invalid escaped server-url: '{}': {}", Shown(name), parsed.error()));
  return parsed->String();
}

Result<std::vector<DBMeta>> FindDB(const std::string& root) {
  std::vector<DBMeta> found;
  Result<std::vector<Entry>> servers = List(CleanRoot(root));
  if (!servers) return Fail(servers.error());
  for (const Entry& server : *servers) {
    if (!server.is_dir) {
      log::D("ignoring non-directory server URL entry `", Shown(server.path), "`");
      continue;
    }
    Result<std::string> url = UnescapeServerURL(server.name);
    if (!url) return Fail(url.error());
    Result<std::vector<Entry>> projects = List(server.path);
    if (!projects) return Fail(projects.error());
    for (const Entry& project : *projects) {
      if (!project.is_dir) {
        log::D("ignoring non-directory project URL entry `", Shown(project.path), "`");
        continue;
      }
      Result<Uuid> uuid = Uuid::Parse(project.name);
      if (!uuid) return Fail(Errorf("invalid project uuid '{}'", Shown(project.name)));
      Result<std::vector<Entry>> dbs = List(project.path);
      if (!dbs) return Fail(dbs.error());
      for (const Entry& db : *dbs) {
        // Name and kind must both fit: a directory "x.db" and a plain file with a timestamp name
        // are skipped.
        bool sqlite = !db.is_dir && HasDbExtension(db.name);
        bool jsondb = db.is_dir && IsStoreTimestamp(db.name);
        if (sqlite || jsondb) {
          found.push_back(DBMeta{db.path, *url, *uuid, jsondb});
        } else if (db.is_dir) {
          log::D("ignoring non-jsondb directory database entry `", Shown(db.path), "`");
        } else {
          log::D("ignoring unknown extension database entry `", Shown(db.path), "`");
        }
      }
    }
  }
  return found;
}

}  // namespace vantrel::separated
