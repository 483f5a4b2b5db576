/*
 * Starts the command as a separate process against a fake server in this one and turns what both
 * sides show into figures. RunCommand first takes the port from the zip's entry names, so that the
 * server listens where the export points, then samples the child's /proc status until it exits.
 * Meanwhile the server's request callback fills a record shared under a mutex. The server is
 * stopped before its measurements and that record are read. UnzipSeconds times a plain unzip
 * through the same spawn helper.
 */
#include "bench/command_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "pkg/db/separated/find_db.h"
#include "platform/zip/zip.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vantrel::bench {

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// The first `n` elements of each entry name that has more than `n`, and
// the names of SQLite stores ("server/project/edge.db") when `n` is 3.
std::set<std::string> Prefixes(const std::string& zip, size_t n) {
  auto reader = zip::Reader::Open(zip);
  if (!reader) throw std::runtime_error(reader.error().Message());
  std::set<std::string> out;
  Error err = (*reader)->ForEach([&](const zip::Entry& e) {
    std::vector<size_t> slashes;
    for (size_t at = e.name.find('/'); at != std::string::npos; at = e.name.find('/', at + 1)) slashes.push_back(at);
    // A character must follow the n-th slash, so a bare directory entry does not count. With `n` =
    // 3, "s/p/e/x.json" gives "s/p/e" and "s/p/e/" gives nothing. The set drops repeats.
    if (slashes.size() >= n && slashes[n - 1] + 1 < e.name.size()) {
      out.insert(e.name.substr(0, slashes[n - 1]));
    } else if (n == 3 && slashes.size() == 2 && e.name.ends_with(".db")) {
      out.insert(e.name);
    }
    return Error{};
  });
  // A zip that fails midway throws here, so callers do not get a partial set.
  if (err) throw std::runtime_error(err.Message());
  return out;
}

// Starts `argv` with standard output to /dev/null and standard error to
// `err_path`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& err_path, bool search_path = false) {
  // The pointers borrow the strings of `args`, which outlive the spawn call. The array has to end
  // with a null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = search_path ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                             : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly; callers learn only that the start failed, as
  // -1.
  return rc == 0 ? pid : -1;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one reading of /proc/PID/status tells of the process's memory, in
// bytes; -1 where a line is missing (the process has just gone).
struct MemorySample {
  int64_t high_water_mark = -1;
  int64_t resident = -1;
  ResidentSplit split;
};

MemorySample ReadMemory(const std::string& status_path) {
  MemorySample m;
  std::ifstream status(status_path);
  std::string line;
  // Reads the current `line`. stoll skips the blanks and stops at the unit, so "VmRSS:    2048 kB"
  // gives 2048 * 1024 = 2097152 bytes. A line with another name leaves `out` as it was.
  auto kib = [&](std::string_view name, int64_t& out) {
    if (line.starts_with(name)) out = std::stoll(line.substr(name.size())) * 1024;
  };
  while (std::getline(status, line)) {
    kib("VmHWM:", m.high_water_mark);
    kib("VmRSS:", m.resident);
    kib("RssAnon:", m.split.anonymous);
    kib("RssFile:", m.split.file);
    kib("RssShmem:", m.split.shared);
  }
  return m;
}

// The length of the union of the intervals.
double UnionSeconds(std::vector<std::pair<SteadyClock::time_point, SteadyClock::time_point>> spans) {
  // Sorted by start, the spans can be merged in one pass: a span that starts after the current end
  // cannot touch an earlier one.
  std::sort(spans.begin(), spans.end());
  SteadyClock::duration total{};
  for (size_t i = 0; i < spans.size();) {
    auto [start, end] = spans[i];
    // Takes in each span that starts before the merged one ends. 0-4 s, 2-6 s and 9-10 s become
    // 0-6 and 9-10, so the total is 7 s and not 9.
    for (++i; i < spans.size() && spans[i].first <= end; ++i) end = std::max(end, spans[i].second);
    total += end - start;
  }
  return std::chrono::duration<double>(total).count();
}

}  // namespace

std::vector<std::string> ExportDatabases(const std::string& zip) {
  std::set<std::string> dbs = Prefixes(zip, 3);
  return {dbs.begin(), dbs.end()};
}

std::string ExportServerUrl(const std::string& zip) {
  std::set<std::string> servers = Prefixes(zip, 1);
  // A count of zero is refused too, as for a zip with no entry below a top directory.
  if (servers.size() != 1) {
    throw std::runtime_error(zip + ": the export names " + std::to_string(servers.size()) +
                             " servers; one local server is needed");
  }
  Result<std::string> url = separated::UnescapeServerURL(*servers.begin());
  if (!url) throw std::runtime_error(zip + ": " + url.error().Message());
  if (!url->starts_with("http://127.0.0.1:")) {
    throw std::runtime_error(zip + ": the export names " + *url + ", not a server at http://127.0.0.1:PORT");
  }
  return *url;
}

CommandFigures RunCommand(const CommandRun& run) {
  const std::string url = ExportServerUrl(run.zip);
  test::FakeCorvaneServer::Options options;
  options.port = std::stoi(url.substr(url.rfind(':') + 1));
  options.counting = true;

  // Declared before the server and so destroyed after it, because the callback keeps a reference
  // to it. The callback writes here while this thread samples the child.
  struct Seen {
    std::mutex mu;  // guards everything below
    std::optional<SteadyClock::time_point> first;
    std::map<std::string, std::pair<SteadyClock::time_point, SteadyClock::time_point>> windows;
    uint64_t requests = 0;
    uint64_t chunk_requests = 0;
    uint64_t chunk_body_bytes = 0;
    std::vector<TimedRequest> timeline;
  } seen;
  options.on_request = [&seen](const test::RecordedRequest& r) {
    std::lock_guard lock(seen.mu);
    ++seen.requests;
    // The command sends every request on a connection of its own, so the
    // connection's acceptance is when the request began to arrive.
    seen.timeline.push_back({.op = OperationOf(r.method, r.path), .started = r.accepted, .ended = r.ended});
    // A request is reported with its end time, so a later report can carry an earlier start. The
    // minimum is kept, not the first report.
    if (!seen.first || r.started < *seen.first) seen.first = r.started;
    if (!r.path.ends_with("/stream_upload") && !r.path.ends_with("/sequences/chunks")) return;
    ++seen.chunk_requests;
    seen.chunk_body_bytes += r.body_size;
    const std::string m = r.Header("X-Meas-UUID").value_or("legacy");
    // A measurement's window runs from the earliest start to the latest end of its chunk requests.
    // Requests without the header share the one key "legacy".
    auto [it, added] = seen.windows.try_emplace(m, r.started, r.ended);
    if (!added) {
      it->second.first = std::min(it->second.first, r.started);
      it->second.second = std::max(it->second.second, r.ended);
    }
  };
  test::FakeCorvaneServer server(options);
  if (run.reply_delay.count() > 0) {
    server.InjectFault("", ".*", test::Fault::Delay(run.reply_delay), test::FakeCorvaneServer::kAlways);
  }

  const std::string err_path = (fs::path(run.work_dir) / "vantrel-bench-stderr.txt").string();
  const std::vector<std::string> args = {run.vantrel,
                                         "upload",
                                         "--api-token",
                                         "bench",
                                         "--work-dir",
                                         run.work_dir,
                                         "--upload-concurrency",
                                         std::to_string(run.concurrency),
                                         "--uploader-request-size",
                                         std::to_string(run.request_size),
                                         run.zip};
  // The clock starts after the server is set up, so that its setup is not in the wall time.
  const auto start = SteadyClock::now();
  const pid_t pid = Spawn(args, err_path);
  if (pid < 0) throw std::runtime_error("cannot start " + run.vantrel);
  // The peak is read from the process itself while it runs: the rusage of
  // a spawned child carries the parent's size from before the exec.
  int status = 0;
  int64_t peak = 0;
  int64_t highest_sample = -1;
  ResidentSplit at_peak;
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
  for (;;) {
    // WNOHANG makes the call return 0 while the child runs, which leaves room to sample it. Once
    // it returns the pid, the child is reaped and `status` is final.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) throw std::runtime_error("waitpid failed");
    const MemorySample m = ReadMemory(status_path);
    // A sample without the memory lines holds -1 and changes neither the peak nor the highest
    // sample. The kernel's mark also covers spikes between two samples, which the split by kind
    // cannot.
    peak = std::max(peak, m.high_water_mark);
    if (m.resident > highest_sample) {
      highest_sample = m.resident;
      at_peak = m.split;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Taken before the server stops, so that its deferred checks do not count as run time.
  const auto end = SteadyClock::now();
  server.Stop();  // the deferred checks finished

  CommandFigures f;
  f.refused_bodies = server.Api().RefusedBodies();
  // A command ended by a signal has no exit code and gets -1.
  f.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  f.error = ReadFile(err_path);
  fs::remove(err_path);
  f.wall_seconds = std::chrono::duration<double>(end - start).count();
  f.peak_rss = peak;
  f.at_peak = at_peak;
  for (const auto& m : server.Api().Measurements()) {
    ++f.measurements;
    // Adds the 4-byte length prefix of each chunk: 1000 bytes in 10 chunks count as 1040.
    for (const auto& s : m.sequences) f.chunk_bytes += s.chunk_bytes + 4 * s.chunk_count;
  }
  std::lock_guard lock(seen.mu);
  f.requests = seen.requests;
  f.chunk_requests = seen.chunk_requests;
  f.chunk_body_bytes = static_cast<int64_t>(seen.chunk_body_bytes);
  // Stays 0 when the command sent no request at all.
  if (seen.first) f.unpack_seconds = std::chrono::duration<double>(*seen.first - start).count();
  std::vector<std::pair<SteadyClock::time_point, SteadyClock::time_point>> spans;
  for (const auto& [m, w] : seen.windows) spans.push_back(w);
  // Measurements can upload side by side; the union counts their shared time once, so the
  // throughput is not understated.
  f.window_seconds = UnionSeconds(std::move(spans));
  f.databases = SplitByDatabase(std::move(seen.timeline), end);
  return f;
}

double UnzipSeconds(const std::string& zip, const std::string& work_dir) {
  const fs::path dir = fs::path(work_dir) / "vantrel-bench-unzip";
  // Leftovers of an earlier run would make unzip ask whether to overwrite them.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string err_path = (fs::path(work_dir) / "vantrel-bench-unzip-stderr.txt").string();
  const auto start = SteadyClock::now();
  const pid_t pid = Spawn({"unzip", "-q", zip, "-d", dir.string()}, err_path, true);
  int status = 0;
  // The test of `pid` comes first because waitpid with -1 would wait for any child. A failed start
  // and a non-zero exit both end as -1.
  const bool ran = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Read before the unpacked tree is deleted, so that the deletion is not timed.
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  fs::remove_all(dir);
  fs::remove(err_path);
  return ran ? seconds : -1;
}

}  // namespace vantrel::bench
