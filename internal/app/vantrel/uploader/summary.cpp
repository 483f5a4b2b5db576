#include "internal/app/vantrel/uploader/summary.h"

#include <algorithm>
#include <filesystem>

#include "internal/pkg/format/server_url.h"

namespace vantrel::app::uploader {

namespace {

std::string ServerHost(const std::string& server_url) {
  Result<format::ServerURL> u = format::ParseServerURL(server_url);
  return u ? u->Host : server_url;
}

// Uses the full URL, not the host shown in the table, so an http and an https URL of one host keep
// separate rows.
std::string SummaryKey(const std::string& server_url, const std::string& project, const std::string& measurement) {
  return server_url + "/" + project + "/" + measurement;
}

}  // namespace

void SummaryBuilder::Update(const Progress& progress) {
  const std::string project = progress.DBMeta.ProjectUuid.String();
  const std::string host = ServerHost(progress.DBMeta.ServerUrl);
  const std::string file = std::filesystem::path(progress.DBMeta.Path).filename().string();
  for (const auto& [uuid, m] : progress.Measurements) {
    rows_[SummaryKey(progress.DBMeta.ServerUrl, project, uuid)] = Summary{
        .ServerHost = host,
        .ProjectUuid = project,
        .DatabaseFilename = file,
        .MeasurementUuid = m.Uuid,
        .BaseTime = m.BaseTime,
        .TotalDataSize = m.TotalDataSize,
        .Status = m.Status,
    };
  }
  if (progress.Err) errors_.push_back(progress.Err);
}

std::vector<Summary> SummaryBuilder::Summarize() const {
  // The map is in key order; a stable sort by base time keeps that order
  // among equal times.
  std::vector<Summary> rows;
  rows.reserve(rows_.size());
  for (const auto& [key, row] : rows_) rows.push_back(row);
  // Rows with base times 5, 3, 5 under keys a, b, c come out as b, a, c.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Summary& a, const Summary& b) { return a.BaseTime.Before(b.BaseTime); });
  return rows;
}

// False for an empty table; a plain "uploaded" does not count.
bool HasDataOnlyStatus(const std::vector<Summary>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const Summary& r) { return r.Status == kStatusUploadedDataOnly; });
}

}  // namespace vantrel::app::uploader
