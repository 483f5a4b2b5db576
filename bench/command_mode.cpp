// The command mode: `vantrel upload` itself on an export zip, once per
// concurrency, with its real waits and extraction (command_run.h), beside
// `unzip -q` of the same zip. Without --zip the "big" scenario's export is
// written and zipped first.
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

// The zip to upload: --zip, or the "big" scenario written as an export and
// zipped, at --keep-zip or else inside `made`.
std::string ExportZip(const UploadOptions& o, std::optional<test::TempDir>& made) {
  if (!o.zip.empty()) return o.zip;
  // A free port for the export to name; the runs' servers listen on it.
  std::string url;
  {
    test::FakeCorvaneServer probe;
    url = probe.URL();
  }
  const Scenario big = Scenarios(o).front();
  if (big.stores.empty()) throw std::invalid_argument("--big 0 leaves no export to zip");
  PrintScenario(big);
  made.emplace("vantrel-bench");
  test::TempDir tree("vantrel-bench-tree");
  WriteScenario(tree.Path(), url, big);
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
  if (f.refused_bodies > 0) fmt::print("  {} BODIES REFUSED by the server's checks\n", f.refused_bodies);
  if (f.exit_code != 0) fmt::print("  standard error: {}", f.error);
}

}  // namespace

int CommandMode(const UploadOptions& o) {
  const fs::path base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::optional<test::TempDir> made;
  const std::string zip_path = ExportZip(o, made);
  const std::vector<std::string> databases = ExportDatabases(zip_path);
  fmt::print("command: {} on {} ({:.1f} MiB, {} entries, {} databases); request size {} bytes\n", o.vantrel, zip_path,
             static_cast<double>(fs::file_size(zip_path)) / kMiB, ZipEntries(zip_path), databases.size(),
             o.request_size);
  const double unzip = UnzipSeconds(zip_path, base.string());
  if (unzip >= 0) fmt::print("  unzip -q: {:.2f} s\n", unzip);
  for (uint64_t n : o.concurrency) {
    test::TempDir work("vantrel-bench-work");
    const CommandFigures f = RunCommand({.vantrel = o.vantrel,
                                         .zip = zip_path,
                                         .work_dir = work.Path().string(),
                                         .concurrency = n,
                                         .request_size = o.request_size});
    PrintRun(o, n, f, unzip, databases.size());
  }
  return 0;
}

}  // namespace vantrel::bench
