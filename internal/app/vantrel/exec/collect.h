// Finding the databases of one upload run.
#pragma once

#include <string>
#include <vector>

#include "pkg/db/separated/find_db.h"
#include "platform/error.h"

namespace vantrel::exec {

// The databases of the in-place upload directory (when given) first, then
// those of the work directory after every zip has been unpacked into it in
// argument order.
Result<std::vector<separated::DBMeta>> CollectDatabases(const std::vector<std::string>& zips,
                                                        const std::string& work_dir,
                                                        const std::string& upload_directory);

}  // namespace vantrel::exec
