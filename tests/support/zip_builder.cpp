#include "tests/support/zip_builder.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <zip.h>

namespace vantrel::test {

ZipEntry ZipEntry::File(std::string name, std::string content, uint32_t perm) {
  return ZipEntry{.name = std::move(name), .content = std::move(content), .unix_mode = 0100000 | perm};
}

ZipEntry ZipEntry::Dir(std::string name) { return ZipEntry{.name = std::move(name), .content = "", .unix_mode = 040755}; }

ZipEntry ZipEntry::Symlink(std::string name, std::string target) {
  return ZipEntry{.name = std::move(name), .content = std::move(target), .unix_mode = 0120777};
}

ZipEntry ZipEntry::Msdos(std::string name, std::string content, uint32_t attributes) {
  return ZipEntry{.name = std::move(name),
                  .content = std::move(content),
                  .attributes = Attributes::kMsdos,
                  .msdos_attributes = attributes};
}

void WriteZip(const std::filesystem::path& zip_path, const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* za = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (za == nullptr) throw std::runtime_error("zip_open " + zip_path.string());
  auto fail = [&](const std::string& what) {
    std::string text = what + ": " + zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error(text);
  };
  for (const ZipEntry& e : entries) {
    // libzip copies nothing: the buffer must live until zip_close, and the
    // entries vector does.
    zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    if (src == nullptr) fail("zip_source_buffer");
    const zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(src);
      fail("zip_file_add " + e.name);
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    int rc = 0;
    switch (e.attributes) {
      case ZipEntry::Attributes::kUnix:
        rc = zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
        break;
      case ZipEntry::Attributes::kMsdos:
        rc = zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_DOS, e.msdos_attributes);
        break;
    }
    if (rc != 0) fail("zip_file_set_external_attributes " + e.name);
    if (zip_set_file_compression(za, i, e.content.empty() ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0) {
      fail("zip_set_file_compression " + e.name);
    }
  }
  if (zip_close(za) != 0) fail("zip_close " + zip_path.string());
}

void WriteZipOfTree(const std::filesystem::path& zip_path, const std::filesystem::path& root) {
  std::vector<std::filesystem::path> paths;
  for (const auto& it : std::filesystem::recursive_directory_iterator(root)) paths.push_back(it.path());
  std::sort(paths.begin(), paths.end());
  std::vector<ZipEntry> entries;
  for (const auto& p : paths) {
    std::string name = std::filesystem::relative(p, root).generic_string();
    if (std::filesystem::is_directory(p)) {
      entries.push_back(ZipEntry::Dir(name + "/"));
    } else {
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      entries.push_back(ZipEntry::File(std::move(name), ss.str()));
    }
  }
  WriteZip(zip_path, entries);
}

}  // namespace vantrel::test
