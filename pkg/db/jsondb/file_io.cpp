/*
 * Wraps directory listing, creation and renaming so that failures come back as Error values naming
 * the operation and the path. ReadDir and MkdirAll build theirs through PathError, while Rename
 * names both paths itself. No state is kept between calls.
 */
#include "pkg/db/jsondb/file_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace vantrel::jsondb {

Error PathError(std::string_view op, const std::filesystem::path& path, std::error_code ec) {
  std::error_condition cond = ec.default_error_condition();
  // A code that maps to a POSIX errno is passed on by number; other codes keep their own message.
  if (cond.category() == std::generic_category()) return vantrel::PathError(op, path.string(), cond.value());
  return Error::New(fmt::format("{} {}: {}", op, path.string(), LowerFirstLetter(ec.message())));
}

namespace {

std::error_code Errno() { return {errno, std::generic_category()}; }

}  // namespace

Result<std::vector<DirEntry>> ReadDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return Fail(PathError("open", dir, ec));
  std::vector<DirEntry> out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return Fail(PathError("readdir", dir, ec));
    std::error_code type_ec;
    const bool is_link = it->is_symlink(type_ec);
    // is_directory follows links, so the link test has to come first.
    const bool is_dir = !is_link && it->is_directory(type_ec);
    out.push_back({it->path().filename().string(), is_dir, is_link});
  }
  // A failed increment makes the iterator equal to the end iterator and so ends the loop; only
  // this check tells a broken listing from a complete one.
  if (ec) return Fail(PathError("readdir", dir, ec));
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Error MkdirAll(const std::filesystem::path& dir, int perm) {
  std::filesystem::path prefix;
  for (const auto& part : dir) {
    prefix /= part;
    // For "/a/b" the prefixes are "/", "/a" and "/a/b"; the root is skipped, as is the empty part
    // after a trailing slash.
    if (part.empty() || part == prefix.root_path()) continue;
    if (::mkdir(prefix.c_str(), static_cast<mode_t>(perm)) == 0) continue;
    // Saved before stat can overwrite errno.
    std::error_code mkdir_ec = Errno();
    struct stat st {};
    // Whatever mkdir reported, an existing directory, or a link to one, is good enough to go on.
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (mkdir_ec == std::errc::file_exists) mkdir_ec = std::make_error_code(std::errc::not_a_directory);
    return PathError("mkdir", prefix, mkdir_ec);
  }
  return {};
}

Error Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) return Error::New(fmt::format("rename {} {}: {}", from.string(), to.string(), LowerFirstLetter(ec.message())));
  return {};
}

}  // namespace vantrel::jsondb
