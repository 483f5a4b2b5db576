#include "internal/app/vantrel/uploader/upload.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>

#include "internal/app/vantrel/uploader/open_sqlite.h"
#include "internal/app/vantrel/uploader/selection.h"
#include "internal/pkg/db/jsondb/database.h"
#include "internal/pkg/format/agent_config_deferred_upload.h"
#include "internal/pkg/uploader/uploader.h"
#include "pkg/corvane/command/failure.h"
#include "pkg/corvane/corvane.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/daemon/daemon.h"
#include "pkg/log/log.h"
#include "pkg/model/in_file.h"
#include "platform/go_text.h"

namespace vantrel::app::uploader {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPollInterval = 3s;
constexpr auto kRequestTimeout = 60s;
constexpr const char* kStateFileName = ".kestrad-state.json";

using Rows = std::map<std::string, MeasurementProgress>;
// Keyed like the rows: why a row's status could not be told.
using RowErrors = std::map<std::string, Error>;

// The store as the frame's resource "db": registered as already open, so
// the frame only closes it. Closing first sets the exclusion marks back.
class StoreResource final : public daemon::Resource {
 public:
  StoreResource(std::shared_ptr<model::Database> db, std::function<void()> restore)
      : db_(std::move(db)), restore_(std::move(restore)) {}

  Error Open(const Context&) override { return {}; }
  Error Close() override {
    if (restore_) restore_();
    return db_->Close();
  }

 private:
  std::shared_ptr<model::Database> db_;
  std::function<void()> restore_;
};

// The engine as the frame's runnable "uploader".
class UploaderRunnableWrapper final : public daemon::Runnable {
 public:
  UploaderRunnableWrapper(std::shared_ptr<vantrel::uploader::Uploader> engine, format::AgentConfigDeferredUpload params)
      : engine_(std::move(engine)), params_(std::move(params)) {}
  Error Run(const Context& ctx) override { return engine_->Run(ctx, params_); }

 private:
  std::shared_ptr<vantrel::uploader::Uploader> engine_;
  format::AgentConfigDeferredUpload params_;
};

format::AgentConfigDeferredUpload RunParameters(int64_t request_size) {
  format::AgentConfigDeferredUpload p;
  p.Priority = format::kPriorityHigherThanRealtime;
  p.LimitDataStorage = false;
  p.AutoDelete = false;
  p.DataStorageCapacity = 0;
  p.AutoDeleteThreshold = 0;
  p.AutoUpload = true;
  p.UploadRequestSize = request_size;
  p.UploadBulkRequestSize = request_size;
  p.UploadBitrateLimit = std::nullopt;
  p.AutoExport = false;
  p.ExportDir = "";
  p.ExportIntervalMs = 0;
  return p;
}

vantrel::uploader::Config EngineConfig(const UploadParams& params, bool data_only) {
  vantrel::uploader::Config c;
  c.ConcurrencyScope = 1;
  c.Downtime = 3s;
  c.DowntimeMaxBackoff = 60s;
  c.VacuumCompletedMeasurement = false;
  c.VacuumIncompleteMeasurement = true;
  c.VacuumTrashedMeasurement = false;
  c.VacuumRemovedMeasurement = false;
  c.VacuumBrokenMeasurement = false;
  c.ForceLegacyUpload = false;
  c.ForceRequestSize = 0;
  c.UploadConcurrency = params.UploadConcurrency;
  c.UploadEvenIfSuspended = params.UploadEvenIfSuspended;
  c.UploadEvenIfPendingExport = params.UploadEvenIfPendingExport;
  c.InfoFilePath = "";
  c.InfoFileInterval = Duration::zero();
  c.IsBulkRequest = [] { return true; };
  c.DataOnly = data_only;
  return c;
}

vantrel::Time OwnBaseTime(const schema::Measurement& m) {
  const schema::BaseTime* b = m.BaseTime();
  return b ? b->BaseTime : vantrel::Time{};
}

// One database's reports: every message carries a copy of the rows.
class Reporter {
 public:
  Reporter(Channel<Progress>& queue, separated::DBMeta meta) : queue_(queue), meta_(std::move(meta)) {}

  Rows& rows() { return rows_; }

  void Send(Error err = {}) {
    // The upload command reads until the walk closes the queue, so this
    // wait ends even after an interrupt.
    (void)queue_.Send(Context::Background(), Progress{.DBMeta = meta_, .Measurements = rows_, .Err = std::move(err)});
  }
  // Rows still "uploading" end "aborted", then the error is sent.
  void ReportError(Error err) {
    for (auto& [uuid, row] : rows_) {
      if (row.Status == kStatusUploading) row.Status = kStatusAborted;
    }
    Send(std::move(err));
  }

 private:
  Channel<Progress>& queue_;
  const separated::DBMeta meta_;
  Rows rows_;
};

// The measurements of the store with their base times and sequences. A
// sequence whose totals the store could not read (an unreadable sequence
// state) gets them from its chunk listing, so that what it holds back is
// shown instead of counting as nothing.
Result<std::vector<schema::Measurement>> ListMeasurements(const Context& ctx, model::Database& db) {
  Result<std::vector<schema::Measurement>> listing = db.Measurement()->List(ctx, true);
  if (!listing) return listing;
  for (schema::Measurement& m : *listing) {
    for (schema::Sequence& s : m.Sequences) {
      if (s.TotalChunkSize) continue;
      Result<std::vector<schema::ChunkAbstract>> chunks = db.Chunk(m.UUID)->List(ctx, s.UUID);
      if (!chunks) return Fail(chunks.error());
      uint64_t bytes = 0;
      for (const schema::ChunkAbstract& c : *chunks) bytes += static_cast<uint64_t>(std::max<int64_t>(c.Size, 0));
      s.TotalChunkSize = bytes;
      s.TotalChunkCount = chunks->size();
    }
  }
  return listing;
}

// What the driver knows of the store for computing statuses.
struct StatusRule {
  bool data_only = false;
  bool even_if_suspended = false;
  bool even_if_pending_export = false;
  const ExclusionMarks* marks = nullptr;

  // The row's status and byte count from `m`; a status that cannot be told
  // reads "aborted", with its error kept in `errors` until a later listing
  // tells it.
  void Apply(MeasurementProgress& row, const schema::Measurement& m, RowErrors& errors) const {
    auto status = ProgressStatus(data_only, even_if_suspended, even_if_pending_export, m);
    if (!status) {
      row.Status = kStatusAborted;
      errors[row.Uuid] = status.error();
      return;
    }
    errors.erase(row.Uuid);
    row.Status = status->first;
    if (status->first == kStatusUploading) row.TotalDataSize = status->second;
  }

  MeasurementProgress Row(const schema::Measurement& m, RowErrors& errors) const {
    MeasurementProgress row{.Uuid = m.UUID.String(), .BaseTime = OwnBaseTime(m), .TotalDataSize = 0, .Status = {}};
    if (marks->Excluded(m.UUID)) {
      row.Status = kStatusExcluded;
      return row;
    }
    Apply(row, m, errors);
    return row;
  }

  // Brings the rows up to a new listing.
  void Refresh(Rows& rows, const std::vector<schema::Measurement>& listing, RowErrors& errors) const {
    std::map<std::string, bool> listed;
    for (const schema::Measurement& m : listing) {
      const std::string key = m.UUID.String();
      listed[key] = true;
      auto it = rows.find(key);
      if (it == rows.end()) {
        // Not in the first listing: shown from now on.
        rows.emplace(key, Row(m, errors));
        continue;
      }
      if (marks->Excluded(m.UUID)) continue;  // stays "excluded"
      Apply(it->second, m, errors);
    }
    // The engine deletes a measurement from the store only once all its data
    // is on the server (one that ended while still collecting): it is done.
    for (auto& [key, row] : rows) {
      if (listed.contains(key) || row.Status == kStatusExcluded) continue;
      const bool untold = errors.erase(key) > 0;
      if (untold || row.Status == kStatusUploading || row.Status == kStatusUploaded ||
          row.Status == kStatusUploadedDataOnly) {
        row.Status = data_only ? kStatusUploadedDataOnly : kStatusUploaded;
        row.TotalDataSize = 0;
      }
    }
  }
};

// The rows of the measurements the engine gave up read "aborted".
void AbortGivenUp(Rows& rows, const std::vector<std::pair<Uuid, Error>>& given_up) {
  for (const auto& [uuid, err] : given_up) {
    auto it = rows.find(uuid.String());
    if (it != rows.end()) it->second.Status = kStatusAborted;
  }
}

// What ends a database whose engine found nothing left to do: the
// measurements it gave up, then those whose status cannot be told, each
// error naming its measurement, on one line that names the database's file
// (`db`); none when there are none.
Error MeasurementErrors(const std::vector<std::pair<Uuid, Error>>& given_up, const RowErrors& untold,
                        const fs::path& db) {
  std::vector<Error> errors;
  std::string text;
  auto add = [&](const Error& err) {
    text += (text.empty() ? "" : "; ") + err.Message();
    errors.push_back(err);
  };
  for (const auto& [uuid, err] : given_up) add(err);
  for (const auto& [key, err] : untold) {
    const bool given =
        std::any_of(given_up.begin(), given_up.end(), [&key = key](const auto& g) { return g.first.String() == key; });
    if (!given) add(err);
  }
  if (errors.empty()) return {};
  Error err = errors.size() == 1 ? errors.front() : Error::Join(std::move(errors), std::move(text));
  // A disagreement of the store's totals names its file already.
  if (err.Message().find(go_text::EscapeControls(db.string())) != std::string::npos) return err;
  return model::InFile(err, db);
}

// What woke the polling loop.
enum class Wake { kTick, kRootEnded, kClientFailed, kEngineFailed };

}  // namespace

Error Upload(const Context& root, Channel<Progress>& progress, const UploadParams& params) {
  Reporter report(progress, separated::DBMeta{.Path = params.DBPath,
                                              .ServerUrl = params.ServerURL,
                                              .ProjectUuid = params.ProjectUUID,
                                              .IsDir = params.IsDir});
  // After an interrupt the remaining databases end at once, untouched.
  if (Error err = root.Err()) {
    report.ReportError(err);
    return {};
  }

  // 1. Open the store.
  std::shared_ptr<model::Database> db;
  std::shared_ptr<internal::jsondb::Database> json_store;  // set for a JSON-file store
  if (params.IsDir) {
    json_store = internal::jsondb::NewDatabase(params.DBPath);
    if (Error err = json_store->Open(root)) {
      report.ReportError(err);
      return {};
    }
    db = json_store;
  } else {
    auto sqlite_store = std::make_shared<sqlite::Database>(params.DBPath);
    if (Error err = synchronousOpenDB(root, *sqlite_store)) {
      report.ReportError(err);
      return {};
    }
    db = sqlite_store;
  }
  // Written before the first mark; read by the store's close. A SQLite store
  // is never data-only.
  const bool state_file_existed = !json_store || internal::jsondb::HasKestradState(params.DBPath);
  auto marks = std::make_shared<ExclusionMarks>();
  auto store_resource = std::make_shared<StoreResource>(db, [db, json_store, marks, state_file_existed] {
    if (marks->Empty()) return;
    if (!state_file_existed) {
      // The marks made the state file of a data-only export; without it
      // the export is data-only again.
      std::error_code ec;
      fs::remove(json_store->StatePath(), ec);
      if (ec) log::W("failed to remove `", json_store->StatePath().string(), "`: ", ec.message());
      return;
    }
    marks->Restore(*db);
  });
  auto close_store = [&] { (void)store_resource->Close(); };
  // Every failure before the frame owns the store ends here: the store is
  // closed first, then the error is reported.
  auto fail = [&](Error err) -> Error {
    close_store();
    report.ReportError(std::move(err));
    return {};
  };

  // 2, 3. The first listing.
  Result<std::vector<schema::Measurement>> listing = ListMeasurements(root, *db);
  if (!listing) return fail(listing.error());
  if (listing->empty()) {
    close_store();
    report.Send();
    return {};
  }

  // 4, 5. The kind of export.
  const bool data_only = !state_file_existed;
  if (data_only) {
    log::I("This measurement will keep showing as \"measuring\" on the server even after this upload, which is "
           "normal. There is no need to run this tool again.");
    log::I("Detected a supplementary export (data only). The measurement's name and completion are sent by the "
           "edge (kestrad) via its normal deferred upload; the measurement turns \"completed\" once the edge comes "
           "back online and finishes uploading.");
  } else {
    log::I("Detected a complete measurement. Uploading it with all metadata.");
  }

  // 6, 7. Selection and untrashing.
  if (!params.MeasurementUuids.empty()) {
    if (Error err = marks->Apply(root, *db, *listing, params.MeasurementUuids)) return fail(err);
  }
  if (Error err = Untrash(root, *db, *listing)) return fail(err);

  // 8, 9. The rows and the first report, before anything talks to the server.
  const StatusRule rule{.data_only = data_only,
                        .even_if_suspended = params.UploadEvenIfSuspended,
                        .even_if_pending_export = params.UploadEvenIfPendingExport,
                        .marks = marks.get()};
  RowErrors untold;
  for (const schema::Measurement& m : *listing) report.rows().emplace(m.UUID.String(), rule.Row(m, untold));
  report.Send();

  // 10. Client, engine and frame.
  corvane::Config client_config{
      .URL = params.ServerURL,
      .ProjectUUID = params.ProjectUUID,
      .EdgeUUID = listing->front().EdgeUUID,
      .Credential = credential::NewAPIToken(params.APIToken),
      .TLSClientCertificate = params.TLSClientCertificate,
      .TLSClientPrivateKey = params.TLSClientPrivateKey,
      .TLSSkipServerCertVerification = params.TLSSkipServerCertVerification,
      .UserAgent = params.UserAgent,
      .RequestTimeout = kRequestTimeout,
  };
  Result<std::shared_ptr<corvane::Corvane>> client = corvane::NewCorvane(client_config);
  if (!client) return fail(client.error());
  // Never written; closed when the driver ends.
  auto parameter_updates = std::make_shared<Channel<format::AgentConfigDeferredUpload>>(1);
  std::shared_ptr<vantrel::uploader::Uploader> engine =
      vantrel::uploader::NewUploader(db, client_config, parameter_updates, EngineConfig(params, data_only));

  daemon::Daemon frame;
  frame.ResourceManager.Resources.push_back({store_resource, "db", /*Opened=*/true});
  frame.ResourceManager.Resources.push_back({*client, "api client"});
  frame.RunnerManager.Runners.push_back(
      {std::make_shared<UploaderRunnableWrapper>(engine, RunParameters(params.RequestSize)), "uploader"});

  // 11. Start; a failure has closed every open resource, the store included.
  if (Error err = frame.Start(root)) {
    parameter_updates->Close();
    report.ReportError(err);
    return {};
  }

  // 12. Poll every 3 s until the engine is idle, the root context ends, the
  // store cannot be listed, the client learns that the whole run must end
  // (an unsupported server version, a connection refused for good), or the
  // engine meets an error that no cycle mends.
  const Context failed = (*client)->Failed();
  const Context engine_failed = engine->Failed();
  auto [wake_ctx, wake] = WithCancel(root);
  std::stop_callback on_failed(failed.Token(), [wake = wake] { wake(); });
  std::stop_callback on_engine_failed(engine_failed.Token(), [wake = wake] { wake(); });
  Error fatal;
  auto next_tick = Clock::now() + kPollInterval;
  for (;;) {
    SleepFor(wake_ctx, next_tick - Clock::now());
    Wake why = failed.Done()          ? Wake::kClientFailed
               : engine_failed.Done() ? Wake::kEngineFailed
               : root.Done()          ? Wake::kRootEnded
                                      : Wake::kTick;
    if (why == Wake::kClientFailed) {
      fatal = failed.Cause();
      report.ReportError(fatal);
      break;
    }
    if (why == Wake::kEngineFailed) {
      // An error of this store ends only this database; a refused
      // connection ends the run, as the client's own refusal does.
      report.ReportError(engine_failed.Cause());
      if (command::Classify(engine_failed.Cause()) == command::Failure::kRefused) fatal = engine_failed.Cause();
      break;
    }
    if (why == Wake::kRootEnded) {
      report.ReportError(root.Err());
      break;
    }
    next_tick = std::max(next_tick + kPollInterval, Clock::now());
    // Read before the listing: a listing taken before the engine's last pass
    // could still show data that the engine has sent since. The flag stays
    // set through the engine's 3 s pause, so a tick sees it.
    const bool idle = engine->Idle();
    Result<std::vector<schema::Measurement>> now = ListMeasurements(root, *db);
    if (!now) {
      report.ReportError(now.error());
      break;
    }
    rule.Refresh(report.rows(), *now, untold);
    // Read after the listing: a measurement given up meanwhile reads
    // "aborted" all the same.
    const std::vector<std::pair<Uuid, Error>> given_up = engine->MeasurementFailures();
    AbortGivenUp(report.rows(), given_up);
    if (idle) {
      // Done: the rest was uploaded, but what could not be is this
      // database's error.
      report.Send(MeasurementErrors(given_up, untold, params.DBPath));
      break;
    }
    report.Send();
  }

  // 13. Stop: the engine's context is cancelled and its run returns, then
  // the store and the client close. The engine's own error is the context's.
  frame.Stop();
  parameter_updates->Close();
  return fatal;
}

}  // namespace vantrel::app::uploader
