// Unpacking export zips into the work directory. Entries are outside input:
// none may place a file outside the work directory, create a link, a device
// or a pipe, write through a link, or fill the disk; a file gets the entry's
// permission bits limited to 0777, with owner read and write always on. Its
// name reaches messages with control characters escaped.
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/free_space.h"
#include "platform/zip/zip.h"

namespace vantrel::exec {

// Extracts every file entry, in archive order; the first failure ends it.
// Before anything is written, the declared sizes of the files are added up
// and compared with `free_space` of the work directory: when they do not fit,
// nothing is extracted. Links, devices, pipes and sockets are passed over,
// each with a warning that names it.
Error UnzipInWorkDir(const std::string& zip_path, const std::string& work_dir,
                     const FreeSpaceFunc& free_space = FreeSpace);

// Writes one entry below the work directory, creating its parent
// directories; an existing file is overwritten after a warning.
Error ExtractZipFile(zip::Reader& archive, const zip::Entry& entry, const std::string& work_dir,
                     const std::string& zip_path);

// The path lexically cleaned: "/" as separator, "." and ".." resolved,
// repeated and trailing separators dropped (Go's path.Clean).
std::string CleanPath(const std::string& path);

}  // namespace vantrel::exec
