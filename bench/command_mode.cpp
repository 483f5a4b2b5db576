// The command mode: `vantrel upload` itself on an export zip, once per
// concurrency, with its real waits and extraction (command_run.h), beside
// `unzip -q` of the same zip, and each run's time split per database into
// its parts (request_timeline.h). Without --zip a scenario's export is
// written and zipped first, as JSON-file stores or as one SQLite store.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/command_run.h"
#include "bench/scenarios.h"
#include "bench/upload_bench.h"
#include "platform/zip/zip.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace vantrel::bench {
namespace {

namespace fs = std::filesystem;

// The zip to upload: --zip, or the scenario of --scenario written as an
// export of the stores of --store-kind and zipped, at --keep-zip or else
// inside `made`.
std::string ExportZip(const UploadOptions& o, std::optional<test::TempDir>& made) {
  if (!o.zip.empty()) return o.zip;
  // A free port for the export to name; the runs' servers listen on it.
  std::string url;
  {
    test::FakeCorvaneServer probe;
    url = probe.URL();
  }
  const std::vector<Scenario> all = Scenarios(o);
  const auto sc = std::find_if(all.begin(), all.end(), [&](const Scenario& s) { return s.name == o.scenario; });
  if (sc == all.end()) throw std::invalid_argument("no scenario " + o.scenario);
  if (sc->stores.empty()) throw std::invalid_argument("--" + sc->name + " 0 leaves no export to zip");
  PrintScenario(*sc);
  made.emplace("vantrel-bench");
  test::TempDir tree("vantrel-bench-tree");
  if (o.store_kind == "sqlite") {
    WriteSqliteScenario(tree.Path(), url, *sc);
  } else {
    WriteScenario(tree.Path(), url, *sc);
  }
  const std::string zip_path = o.keep_zip.empty() ? (made->Path() / "export.zip").string() : o.keep_zip;
  test::WriteZipOfTree(zip_path, tree.Path(), 1);
  return zip_path;
}

uint64_t ZipEntries(const std::string& zip_path) {
  uint64_t entries = 0;
  auto reader = zip::Reader::Open(zip_path);
  if (!reader) throw std::runtime_error(reader.error().Message());
  (void)(*reader)->ForEach([&](const zip::Entry&) {
    ++entries;
    return Error{};
  });
  return entries;
}

// The run's time per database, split into its parts, and its requests per
// measurement by operation.
void PrintSplit(const CommandFigures& f, size_t export_databases) {
  const std::vector<DatabaseSplit>& dbs = f.databases;
  if (dbs.empty()) return;
  DatabaseSplit sum;
  double shortest = dbs.front().total;
  double longest = shortest;
  for (const DatabaseSplit& d : dbs) {
    sum += d;
    shortest = std::min(shortest, d.total);
    longest = std::max(longest, d.total);
  }
  const double n_dbs = static_cast<double>(dbs.size());
  const double n_meas = static_cast<double>(std::max<uint64_t>(f.measurements, 1));
  fmt::print(
      "    the server saw {} databases ({} in the export) and {} measurements; after the unpack, {:.2f} s per "
      "database ({:.2f} to {:.2f} s), {:.2f} s per measurement:\n",
      dbs.size(), export_databases, f.measurements, sum.total / n_dbs, shortest, longest, sum.total / n_meas);
  fmt::print("      {:<74} {:>10} {:>13} {:>16}\n", "part", "total s", "per database", "per measurement");
  auto row = [&](const std::string& name, double seconds) {
    fmt::print("      {:<74} {:>10.2f} {:>13.3f} {:>16.3f}\n", name, seconds, seconds / n_dbs, seconds / n_meas);
  };
  row(fmt::format("in requests (the union of their in-flight times; {:.1f}% of the wall time)",
                  f.wall_seconds > 0 ? 100 * sum.requests / f.wall_seconds : 0.0),
      sum.requests);
  row(fmt::format("waits before sequence listings ({} listings, {:.3f} s each)", sum.listings,
                  sum.listings ? sum.listing_waits / static_cast<double>(sum.listings) : 0.0),
      sum.listing_waits);
  row(fmt::format("pauses between cycles ({} cycles after the first)", sum.pauses), sum.cycle_pauses);
  row("after the last request (idle tick, store close, next open)", sum.after_last);
  row("the rest", sum.rest);
  std::string ops;
  for (const auto& [op, n] : sum.operations) {
    ops += fmt::format("{}{} {:.2f}", ops.empty() ? "" : ", ", OperationName(op), static_cast<double>(n) / n_meas);
  }
  fmt::print("    requests per measurement: {:.2f} ({})\n", static_cast<double>(f.requests) / n_meas, ops);
}

// The figures of one run of the command on an export of `databases`
// databases; `unzip` is the seconds of `unzip -q` (negative: none).
void PrintRun(const UploadOptions& o, uint64_t concurrency, const CommandFigures& f, double unzip, size_t databases) {
  const double others = f.wall_seconds - f.unpack_seconds - f.window_seconds;
  fmt::print(
      "  concurrency {}: exit {}, wall {:.2f} s; unpack {:.2f} s{}; {:.1f} MiB/s over {:.2f} s of batch windows; "
      "{:.2f} s per database outside them; {:.1f} requests per measurement ({} chunk requests, {:.1f} MiB on the "
      "wire); peak memory {:.1f} MiB (bound {:.1f} MiB)\n",
      concurrency, f.exit_code, f.wall_seconds, f.unpack_seconds,
      unzip > 0 ? fmt::format(" ({:.2f} x the time of unzip -q)", f.unpack_seconds / unzip) : std::string(),
      f.window_seconds > 0 ? static_cast<double>(f.chunk_bytes) / f.window_seconds / kMiB : 0.0, f.window_seconds,
      databases == 0 ? 0.0 : others / static_cast<double>(databases),
      f.measurements ? static_cast<double>(f.requests) / static_cast<double>(f.measurements) : 0.0, f.chunk_requests,
      static_cast<double>(f.chunk_body_bytes) / kMiB, static_cast<double>(f.peak_rss) / kMiB,
      MemoryBound(o, concurrency) / kMiB);
  fmt::print(
      "    resident at the highest sample: {:.1f} MiB anonymous, {:.1f} MiB of mapped files, {:.1f} MiB shared\n",
      static_cast<double>(f.at_peak.anonymous) / kMiB, static_cast<double>(f.at_peak.file) / kMiB,
      static_cast<double>(f.at_peak.shared) / kMiB);
  PrintSplit(f, databases);
  if (f.refused_bodies > 0) fmt::print("  {} BODIES REFUSED by the server's checks\n", f.refused_bodies);
  if (f.exit_code != 0) fmt::print("  standard error: {}", f.error);
}

}  // namespace

int CommandMode(const UploadOptions& o) {
  const fs::path base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::optional<test::TempDir> made;
  const std::string zip_path = ExportZip(o, made);
  const std::vector<std::string> databases = ExportDatabases(zip_path);
  fmt::print("command: {} on {} ({:.1f} MiB, {} entries, {} databases); request size {} bytes; reply delay {} ms\n",
             o.vantrel, zip_path, static_cast<double>(fs::file_size(zip_path)) / kMiB, ZipEntries(zip_path),
             databases.size(), o.request_size, o.reply_delay_ms);
  const double unzip = UnzipSeconds(zip_path, base.string());
  if (unzip >= 0) fmt::print("  unzip -q: {:.2f} s\n", unzip);
  for (uint64_t n : o.concurrency) {
    test::TempDir work("vantrel-bench-work");
    const CommandFigures f = RunCommand({.vantrel = o.vantrel,
                                         .zip = zip_path,
                                         .work_dir = work.Path().string(),
                                         .concurrency = n,
                                         .request_size = o.request_size,
                                         .reply_delay = std::chrono::milliseconds(o.reply_delay_ms)});
    PrintRun(o, n, f, unzip, databases.size());
  }
  return 0;
}

}  // namespace vantrel::bench
