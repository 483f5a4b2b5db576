// The upload of one database found in an export tree: the store is opened,
// the user's measurement selection applied, the state of every measurement
// reported through progress messages, and one server client and one upload
// engine run in a resource and runner frame until the engine has nothing
// left to do, the root context ends, or the store can no longer be listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/app/vantrel/uploader/progress.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::app::uploader {

struct UploadParams {
  std::string DBPath;
  bool IsDir = false;  // a JSON-file store; else a SQLite file
  std::string ServerURL;
  Uuid ProjectUUID;
  std::string APIToken;  // a secret: never logged or shown
  std::string UserAgent;
  std::string TLSClientCertificate;  // PEM file paths
  std::string TLSClientPrivateKey;
  bool TLSSkipServerCertVerification = false;
  std::vector<Uuid> MeasurementUuids;  // empty: all
  bool UploadEvenIfSuspended = false;
  bool UploadEvenIfPendingExport = false;
  uint64_t UploadConcurrency = 1;
  int64_t RequestSize = 0;  // bytes
};

// Uploads one database and returns once the frame it started has stopped.
// Everything about the database, its failure included, is reported on
// `progress`; an error of the store that no retry mends (a store file that
// cannot be read, parsed or written) ends this database with that error.
// Data of one measurement that cannot be sent, or whose totals say nothing
// sound, ends that measurement only (its row "aborted"): the others are
// uploaded, and then the database ends with the errors that name them. The
// result is an error only when the whole run must end: the server's API
// version is not supported, or its connections are refused for good (TLS
// trust or client certificate, a proxy refusing the tunnel).
Error Upload(const Context& root, Channel<Progress>& progress, const UploadParams& params);

}  // namespace vantrel::app::uploader
