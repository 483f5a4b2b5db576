// The rows of the result table, built from the progress messages of every
// database: one row per server, project and measurement, the latest message
// winning, so a measurement found in several databases is one row.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/app/vantrel/uploader/progress.h"
#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::app::uploader {

struct Summary {
  // The host of the server URL, port included; the URL text itself when it
  // is no server URL.
  std::string ServerHost;
  std::string ProjectUuid;       // 36 characters
  std::string DatabaseFilename;  // the base name of the database path
  std::string MeasurementUuid;
  vantrel::Time BaseTime;
  int64_t TotalDataSize = 0;
  MeasurementProgressStatus Status;
};

// Lives in the upload command's main task only.
class SummaryBuilder {
 public:
  // Stores every row of the message under its key, replacing an earlier row
  // of that key; keeps the message's error when it has one.
  void Update(const Progress& progress);
  // All rows by base time, earliest first; rows of equal base times by key,
  // so the table is the same on every run.
  std::vector<Summary> Summarize() const;
  // Every error seen, in the order the messages came: a database that fails
  // reports its error once.
  const std::vector<Error>& Errors() const { return errors_; }

 private:
  std::map<std::string, Summary> rows_;  // by "<server URL>/<project>/<measurement>"
  std::vector<Error> errors_;
};

inline SummaryBuilder NewSummaryBuilder() { return SummaryBuilder{}; }

// Whether any row reads "uploaded (data only)".
bool HasDataOnlyStatus(const std::vector<Summary>& rows);

}  // namespace vantrel::app::uploader
