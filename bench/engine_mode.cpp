// The engine mode: the upload engine on the scenarios' stores with its waits
// shortened, each store written and uploaded in a child process of its own;
// beside each JSON-file run zlib level 1 of the same batches and, right
// after it, the same data from one SQLite store.
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/child_run.h"
#include "bench/scenarios.h"
#include "bench/server_process.h"
#include "bench/timed_store.h"
#include "bench/upload_bench.h"
#include "bench/zlib_baseline.h"
#include "internal/pkg/db/jsondb/database.h"
#include "internal/pkg/uploader/uploader.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/db/sqlite/database.h"
#include "tests/support/multi_store.h"
#include "tests/support/temp_dir.h"

namespace vantrel::bench {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Has to stay trivially copyable, since InChild sends it through a pipe as raw bytes: a string or
// vector member would not compile there. The two rates are over the batch window, while
// `total_seconds` spans the whole run.
struct RunFigures {
  double bytes_per_second = 0;
  double requests_per_second = 0;
  int64_t peak = 0;
  double total_seconds = 0;
  ServerProcess::Counts server;
};

// Uploads everything of an open store and measures the run.
RunFigures RunEngineOn(ServerProcess& server, std::shared_ptr<model::Database> store, const UploadOptions& o,
                       uint64_t concurrency, int64_t framed) {
  Context ctx = Context::Background();
  // The engine works through this wrapper, which afterwards gives the window and the number of
  // batches for the rates.
  auto timed = std::make_shared<TimedStore>(store);

  corvane::Config cfg;
  cfg.URL = server.URL();
  cfg.ProjectUUID = kProject;
  // The runs share one server, so each gets an edge UUID of its own.
  cfg.EdgeUUID = Uuid::New();
  cfg.Credential = credential::NewAPIToken("bench");
  cfg.RequestTimeout = 60s;

  uploader::Config ec;  // the upload command's template, timers as given
  ec.Downtime = std::chrono::milliseconds(o.downtime_ms);
  ec.DowntimeMaxBackoff = 60s;
  ec.VacuumIncompleteMeasurement = true;
  ec.UploadConcurrency = concurrency;
  ec.IsBulkRequest = [] { return true; };
  ec.cycle_pause = std::chrono::milliseconds(o.pause_ms);

  format::AgentConfigDeferredUpload params;
  params.Priority = format::kPriorityHigherThanRealtime;
  params.AutoUpload = true;
  // Both sizes get the same value, so that one setting governs bulk and other requests alike.
  params.UploadRequestSize = o.request_size;
  params.UploadBulkRequestSize = o.request_size;

  // The server outlives the single run. Dropping the earlier counts here makes those taken at the
  // end cover this run alone.
  server.TakeCounts();  // reset
  // What writing the store freed goes back to the system first.
  malloc_trim(0);
  // The reset lowers the peak to what is resident now, so it has to follow the trim. Done earlier,
  // it would leave the memory used to write the store in the figure.
  ResetPeakRss();
  auto engine = uploader::NewUploader(timed, cfg, nullptr, ec);
  auto [run_ctx, cancel] = WithCancel(ctx);
  const auto start = Clock::now();
  std::jthread run([&, c = run_ctx] {
    (void)engine->Run(c, params);  // ends with the cancel below; the figures tell what it did
  });
  while (!engine->Idle() && Clock::now() - start < 30min) std::this_thread::sleep_for(5ms);
  // Taken before the cancel, so that the engine's shutdown is not in it. The idle state is polled,
  // which makes the time exact only to about 5 ms.
  const auto total = Clock::now() - start;
  cancel();
  // The thread uses locals of this function by reference, and the engine uses the store, so it has
  // to end before the figures are read and the store is closed.
  run.join();

  RunFigures f;
  const double window = std::chrono::duration<double>(timed->Window()).count();
  // `framed` is the scenario's size as the caller worked it out, not a count from this run. 100
  // MiB with a window of 4 s gives 25 MiB/s, even if the whole run took 10 s.
  f.bytes_per_second = static_cast<double>(framed) / window;
  f.requests_per_second = static_cast<double>(timed->Batches()) / window;
  // Read before the store closes, so that closing cannot raise it.
  f.peak = PeakRss();
  f.total_seconds = std::chrono::duration<double>(total).count();
  f.server = server.TakeCounts();
  (void)store->Close();  // the run is measured; a close error changes no figure
  return f;
}

// Opens a store for each directory and hands them to the engine as one database, so a single
// engine uploads the whole scenario. A failed open throws, which ends the child with a non-zero
// code and makes InChild throw in the parent.
RunFigures RunEngine(ServerProcess& server, const std::vector<fs::path>& dirs, const UploadOptions& o,
                     uint64_t concurrency, int64_t framed) {
  Context ctx = Context::Background();
  std::vector<std::shared_ptr<model::Database>> stores;
  for (const auto& d : dirs) {
    auto db = internal::jsondb::NewDatabase(d);
    if (Error err = db->Open(ctx)) throw std::runtime_error(err.Message());
    stores.push_back(db);
  }
  auto multi = std::make_shared<test::MultiStore>(std::move(stores));
  if (Error err = multi->Open(ctx)) throw std::runtime_error(err.Message());
  return RunEngineOn(server, multi, o, concurrency, framed);
}

// The scenario is one file here and goes to the engine directly. The measuring is the same as for
// the JSON files, which makes the two rates comparable.
RunFigures RunSqliteEngine(ServerProcess& server, const fs::path& file, const UploadOptions& o, uint64_t concurrency,
                           int64_t framed) {
  auto db = std::make_shared<sqlite::Database>(file.string());
  if (Error err = db->Open(Context::Background())) throw std::runtime_error(err.Message());
  return RunEngineOn(server, db, o, concurrency, framed);
}

// Gives an empty text for a count of 0, so that a result line speaks of refusals only when there
// were some.
std::string Refused(const ServerProcess::Counts& c) {
  return c.refused ? fmt::format(", {} BODIES REFUSED by the server's checks", c.refused) : "";
}

}  // namespace

int EngineMode(const UploadOptions& o) {
  ServerProcess server;  // before any thread
  fmt::print("engine timers: downtime {} ms, cycle pause {} ms; request size {} bytes; server {}\n", o.downtime_ms,
             o.pause_ms, o.request_size, server.URL());
  for (const Scenario& sc : Scenarios(o)) {
    if (sc.stores.empty()) continue;  // --big 0 or --small 0
    // Worked out once, so that the JSON-file and SQLite runs divide the same number of bytes by
    // their windows.
    const int64_t framed = FramedBytes(sc);
    PrintScenario(sc);
    // Measured once for each scenario; the runs at every concurrency are compared with it. The
    // temporary directory is made inside the lambda because the child leaves through _exit, which
    // runs no destructors of the frames still open.
    const auto zlib = InChild<ZlibFigures>([&] {
      test::TempDir tmp("vantrel-bench");
      return ZlibLevel1(WriteScenario(tmp.Path(), server.URL(), sc), o.request_size);
    });
    fmt::print("  zlib level 1, one thread: {:8.1f} MiB/s, {:.1f} MiB compressed\n", zlib.bytes_per_second / kMiB,
               zlib.compressed / kMiB);
    for (uint64_t n : o.concurrency) {
      // The store is written in the same child before RunEngine is entered, hence before the peak
      // is reset.
      const auto json = InChild<RunFigures>([&] {
        test::TempDir tmp("vantrel-bench");
        return RunEngine(server, WriteScenario(tmp.Path(), server.URL(), sc), o, n, framed);
      });
      // Ratios are to the zlib run: 150 MiB/s beside its 100 prints as 1.50 x. For the bytes on
      // the wire, a ratio below 1 means that the engine sent less than zlib level 1 produced.
      fmt::print(
          "  concurrency {}: {:8.1f} MiB/s = {:.2f} x zlib, {:7.1f} chunk requests/s, on the wire {:.1f} MiB = {:.3f} "
          "x zlib's, peak memory {:.1f} MiB (bound {:.1f} MiB), whole run {:.2f} s, {} requests{}\n",
          n, json.bytes_per_second / kMiB, json.bytes_per_second / zlib.bytes_per_second, json.requests_per_second,
          static_cast<double>(json.server.chunk_body_bytes) / kMiB,
          static_cast<double>(json.server.chunk_body_bytes) / static_cast<double>(zlib.compressed), json.peak / kMiB,
          MemoryBound(o, n) / kMiB, json.total_seconds, json.server.requests, Refused(json.server));
      // The same data from one SQLite store, right after the JSON-file run.
      const auto f = InChild<RunFigures>([&] {
        test::TempDir tmp("vantrel-bench");
        return RunSqliteEngine(server, WriteSqliteScenario(tmp.Path(), server.URL(), sc), o, n, framed);
      });
      fmt::print(
          "  sqlite store, concurrency {}: {:8.1f} MiB/s = {:.2f} x json-file store, {:.2f} x zlib, {:7.1f} chunk "
          "requests/s, peak memory {:.1f} MiB (bound {:.1f} MiB), whole run {:.2f} s, {} requests{}\n",
          n, f.bytes_per_second / kMiB, f.bytes_per_second / json.bytes_per_second,
          f.bytes_per_second / zlib.bytes_per_second, f.requests_per_second, f.peak / kMiB, MemoryBound(o, n) / kMiB,
          f.total_seconds, f.server.requests, Refused(f.server));
    }
  }
  return 0;
}

}  // namespace vantrel::bench
