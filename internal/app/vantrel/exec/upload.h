// The options of the `upload` command and their run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/pkg/format/token_map.h"
#include "pkg/cli/printer/printer.h"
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
  std::shared_ptr<printer::Printer> Printer{};  // the result table's; null: NewResultPrinter()
  bool ShowShortUuid = false;
  bool ShowDatabaseFilename = false;
  std::string UploadDirectory{};  // an export tree uploaded in place; empty: none

  // Unpacks the zips into a new work directory, uploads every database
  // found one after another while redrawing the result table, prints it once
  // more and removes the work directory. The error holds one line per failed
  // database, then the one that ended the run (a missing token, an
  // unsupported server) when there is one.
  Error Exec(const Context& ctx, std::vector<std::string> zips) const;
};

// The printer of the result table: standard output, the table's column
// order, empty tables not shown.
std::shared_ptr<printer::Printer> NewResultPrinter();

}  // namespace vantrel::exec
