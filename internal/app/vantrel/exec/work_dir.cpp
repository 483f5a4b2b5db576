/*
 * Creates a uniquely named directory for a run and deletes it again. The path returned by
 * SetupWorkDir is the one to hand to RemoveWorkDir.
 */
#include "internal/app/vantrel/exec/work_dir.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

#include "platform/sys_error.h"

namespace vantrel::exec {

namespace fs = std::filesystem;

namespace {

// The file name of the running executable ("vantrel").
std::string ExecutableName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Falls back to a fixed name when the link cannot be read, for example without /proc.
  if (ec || exe.filename().empty()) return "vantrel";
  return exe.filename().string();
}

}  // namespace

Result<std::string> SetupWorkDir(const std::string& work_dir_option) {
  std::string parent = work_dir_option;
  if (!parent.empty()) {
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) return Fail(Errorf("'{}' is not directory", work_dir_option));
  } else {
    std::error_code ec;
    parent = fs::temp_directory_path(ec).string();
    if (ec || parent.empty()) parent = "/tmp";
  }
  if (parent.back() != '/') parent += '/';
  std::string tmpl = parent + ExecutableName() + "-XXXXXX";
  // mkdtemp replaces the six X characters in place, so afterwards tmpl holds the real path. It
  // creates the directory with mode 0700.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return Fail(PathError("mkdirtemp", parent + ExecutableName() + "-*", errno));
  }
  return tmpl;
}

void RemoveWorkDir(const std::string& work_dir) {
  // An empty path means there is nothing to remove.
  if (work_dir.empty()) return;
  std::error_code ec;
  fs::remove_all(work_dir, ec);  // removes links themselves, never what they point to
}

}  // namespace vantrel::exec
