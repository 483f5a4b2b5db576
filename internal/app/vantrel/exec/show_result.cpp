#include "internal/app/vantrel/exec/show_result.h"

#include <string>

#include <fmt/format.h>

#include "pkg/cli/clear.h"
#include "pkg/log/log.h"
#include "platform/go_text.h"

namespace vantrel::exec {

namespace {

// A full UUID's first eight characters are the group before its first hyphen: "0b6a3d2e-95f4-..."
// becomes "0b6a3d2e". Shorter text, even empty, is returned whole, since substr stops at the end.
std::string Cut(const std::string& uuid, bool short_uuid) { return short_uuid ? uuid.substr(0, 8) : uuid; }

std::string StatusText(const app::uploader::Summary& row) {
  if (row.Status == app::uploader::kStatusUploading) {
    return fmt::format("{}... {} [byte]", row.Status.String(), row.TotalDataSize);
  }
  return row.Status.String();
}

}  // namespace

void ShowResult(printer::Printer& printer, bool short_uuid, bool show_database_file,
                const std::vector<app::uploader::Summary>& rows) {
  if (log::CurrentLevel.load() == log::LogLevel::Quiet) cli::Clear();
  recode::Value table = recode::Value::array();
  for (const app::uploader::Summary& row : rows) {
    recode::Value r = recode::Value::object();
    r["server_host"] = row.ServerHost;
    r["project_uuid"] = Cut(row.ProjectUuid, short_uuid);
    r["measurement_uuid"] = Cut(row.MeasurementUuid, short_uuid);
    // The file's name comes from the export: nothing of it may act on the terminal.
    if (show_database_file) r["database_file"] = go_text::EscapeControls(row.DatabaseFilename);
    r["base_time"] = row.BaseTime.UTC().FormatRfc3339();
    r["status"] = StatusText(row);
    table.push_back(std::move(r));
  }
  printer.Print(table);
}

}  // namespace vantrel::exec
