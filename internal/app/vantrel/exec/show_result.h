// One print of the result table.
#pragma once

#include <vector>

#include "internal/app/vantrel/uploader/summary.h"
#include "pkg/cli/printer/printer.h"

namespace vantrel::exec {

// The table columns, in the order the printer shows them.
inline constexpr const char* kResultColumns[] = {"server_host", "project_uuid", "measurement_uuid",
                                                 "database_file", "base_time", "status"};

// Clears the console first at log level quiet, then prints one row per
// summary row: UUIDs cut to 8 characters when `short_uuid`, the database
// file only when `show_database_file`, the base time in UTC without
// fraction, an "uploading" status with its byte count.
void ShowResult(printer::Printer& printer, bool short_uuid, bool show_database_file,
                const std::vector<app::uploader::Summary>& rows);

}  // namespace vantrel::exec
