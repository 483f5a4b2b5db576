#include "internal/app/vantrel/exec/upload.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "internal/app/vantrel/exec/collect.h"
#include "internal/app/vantrel/exec/show_result.h"
#include "internal/app/vantrel/exec/work_dir.h"
#include "internal/app/vantrel/uploader/summary.h"
#include "internal/app/vantrel/uploader/upload.h"
#include "pkg/encoding/recode/sorter.h"
#include "pkg/log/logger.h"
#include "platform/channel.h"
#include "platform/defer.h"

namespace vantrel::exec {

namespace {

// Room in the progress queue: a slow console slows the reports, not the
// upload.
constexpr size_t kProgressQueueSize = 10;

constexpr std::string_view kDataOnlyNote =
    "uploaded (data only) = the data points have been uploaded. The edge finalizes the measurement, so it keeps "
    "showing as \"measuring\" on the server (this is normal).\n";

// The command's error: each failed database's error and then the error that
// ended the walk, one line each, in that order; a line already given (the
// interrupt every remaining database reports, the database whose server
// ended the run) is not repeated.
Error OneLineEach(const std::vector<Error>& database_errors, const Error& walk_error) {
  std::vector<Error> errors = database_errors;
  if (walk_error) errors.push_back(walk_error);
  std::vector<Error> lines;
  std::string text;
  for (const Error& err : errors) {
    const bool given =
        std::any_of(lines.begin(), lines.end(), [&](const Error& line) { return line.Message() == err.Message(); });
    if (given) continue;
    if (!lines.empty()) text += "\n";
    text += err.Message();
    lines.push_back(err);
  }
  if (lines.size() <= 1) return lines.empty() ? Error() : lines.front();
  return Error::Join(std::move(lines), std::move(text));
}

}  // namespace

std::shared_ptr<printer::Printer> NewResultPrinter() {
  auto p = std::make_shared<printer::Recode>();
  p->Writer = std::make_shared<log::FdWriter>(STDOUT_FILENO);
  p->ShowEmptyContainer = false;
  p->Sorters = {recode::SpecificOrderSorterBuilder(std::vector<std::string>(std::begin(kResultColumns),
                                                                            std::end(kResultColumns)))};
  p->OneLineHeader = false;
  return p;
}

Error Upload::Exec(const Context& ctx, std::vector<std::string> zips) const {
  Result<std::string> work_dir = SetupWorkDir(WorkDir);
  if (!work_dir) return Errorf("failed to setup working directory: {}", work_dir.error());
  auto remove_work_dir = Defer([&] { RemoveWorkDir(*work_dir); });

  Result<std::vector<separated::DBMeta>> dbs = CollectDatabases(zips, *work_dir, UploadDirectory);
  if (!dbs) return dbs.error();

  std::shared_ptr<printer::Printer> out = Printer ? Printer : NewResultPrinter();
  Channel<app::uploader::Progress> queue(kProgressQueueSize);
  // Written by the walk only; read after the queue has been closed.
  Error walk_error;
  std::jthread walk([&] {
    auto close_queue = Defer([&] { queue.Close(); });
    for (const separated::DBMeta& db : *dbs) {
      std::optional<std::string> token = CorvaneApiTokens.Get(db.ServerUrl);
      if (!token) {
        walk_error = Errorf("no API token configured for server '{}'", db.ServerUrl);
        return;
      }
      app::uploader::UploadParams params{
          .DBPath = db.Path,
          .IsDir = db.IsDir,
          .ServerURL = db.ServerUrl,
          .ProjectUUID = db.ProjectUuid,
          .APIToken = std::move(*token),
          .UserAgent = CorvaneUserAgent,
          .TLSClientCertificate = TLSClientCertificate,
          .TLSClientPrivateKey = TLSClientPrivateKey,
          .TLSSkipServerCertVerification = TLSSkipServerCertVerification,
          .MeasurementUuids = MeasurementUuids,
          .UploadEvenIfSuspended = UploadEvenIfSuspended,
          .UploadEvenIfPendingExport = UploadEvenIfPendingExport,
          .UploadConcurrency = UploadConcurrency,
          .RequestSize = UploaderRequestSize,
      };
      // Only an error that ends the whole run comes back; a database's own
      // failure travels in its progress messages.
      if (Error fatal = app::uploader::Upload(ctx, queue, params)) {
        walk_error = fatal;
        return;
      }
    }
  });

  app::uploader::SummaryBuilder summary = app::uploader::NewSummaryBuilder();
  for (;;) {
    // The walk always closes the queue, so this wait ends.
    Result<app::uploader::Progress> progress = queue.Recv(Context::Background());
    if (!progress) break;
    summary.Update(*progress);
    ShowResult(*out, ShowShortUuid, ShowDatabaseFilename, summary.Summarize());
  }
  walk.join();

  const std::vector<app::uploader::Summary> rows = summary.Summarize();
  ShowResult(*out, ShowShortUuid, ShowDatabaseFilename, rows);
  if (app::uploader::HasDataOnlyStatus(rows)) log::FdWriter(STDOUT_FILENO).Write(kDataOnlyNote);
  return OneLineEach(summary.Errors(), walk_error);
}

}  // namespace vantrel::exec
