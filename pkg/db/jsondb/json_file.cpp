#include "pkg/db/jsondb/json_file.h"

#include <string>

namespace vantrel::jsondb {

namespace {

// Deeper nesting is refused: copying and writing a value recurse once per
// level, and no value may exhaust a thread's stack (1 MB on some systems).
// The daemon's files nest a few levels.
constexpr int kMaxDepth = 1000;

// Checks the nesting depth of a JSON text without parsing it.
bool DepthWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::string EncodeJson(const std::function<void(JsonWriter&)>& encode) {
  JsonWriter w(2);
  encode(w);
  return w.Take();
}

Error WriteFileAtomic(const std::filesystem::path& path, std::string_view text, bool sync) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  // Made anew: the temporary name may hold what a killed run left, or a
  // link that someone put there, and neither is written through.
  if (Error err = WriteNewFile(tmp, text, 0644, sync)) return err;
  std::error_code ignored;
  if (Error err = Rename(tmp, path)) {
    std::filesystem::remove(tmp, ignored);
    return err;
  }
  if (sync) return FsyncDir(path.parent_path().empty() ? "." : path.parent_path());
  return {};
}

Result<nlohmann::json> ParseJson(std::string_view text) {
  if (!DepthWithin(text, kMaxDepth)) {
    return Fail(Error::New(fmt::format("json: exceeded max depth of {}", kMaxDepth)));
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string::npos) {
      what.erase(0, end + 2);
    }
    return Fail(Error::New("json: " + what));
  }
}

}  // namespace vantrel::jsondb
