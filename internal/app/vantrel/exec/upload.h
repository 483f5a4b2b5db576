// The options of the `upload` command and their run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/pkg/format/token_map.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::exec {

struct Upload {
  std::string WorkDir{};  // where the work directory is made; empty: the system's temporary directory
  format::TokenMap CorvaneApiTokens{};
  std::string CorvaneUserAgent{};  // empty in this tool
  std::string TLSClientCertificate{};  // PEM file paths
  std::string TLSClientPrivateKey{};
  bool TLSSkipServerCertVerification = false;
  std::vector<Uuid> MeasurementUuids{};  // empty: all
  bool UploadEvenIfSuspended = false;
  bool UploadEvenIfPendingExport = false;
  uint64_t UploadConcurrency = 0;
  int64_t UploaderRequestSize = 0;  // bytes
  bool ShowShortUuid = false;
  bool ShowDatabaseFilename = false;
  std::string UploadDirectory{};  // an export tree uploaded in place; empty: none

  // Unpacks the zips into a new work directory and uploads every database
  // found.
  Error Exec(const Context& ctx, std::vector<std::string> zips) const;
};

}  // namespace vantrel::exec
