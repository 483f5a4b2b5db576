// The store benchmark: every registered scenario (or the one named by --only)
// over SQLite files in a fresh directory under --dir (default: TMPDIR), with
// a table of the entity layer's figure, the direct sqlite3 figure and their
// ratio. Figures are the best of --repeat runs, in CPU time of the running
// thread.
//
//   vantrel_store_bench [--dir /dev/shm] [--repeat 7] [--scale 1] [--only NAME]
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "bench/store/bench.h"

namespace vantrel::bench::store {
namespace {

std::map<std::string, Scenario>& Scenarios() {
  static std::map<std::string, Scenario> all;
  return all;
}

int Usage() {
  std::fputs("usage: vantrel_store_bench [--dir DIR] [--repeat N] [--scale F] [--only NAME]\n", stderr);
  return 2;
}

// The CPU time of this thread (user and system): unlike the wall clock it
// leaves out the time the thread waited for a CPU on a busy machine.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string Ms(double s) { return fmt::format("{:.1f} ms", s * 1000); }

}  // namespace

bool Register(std::string name, Scenario run) {
  Scenarios().emplace(std::move(name), std::move(run));
  return true;
}

Result<Figure> Compare(std::string what, int repeat, const std::function<Error()>& entity,
                       const std::function<Error()>& direct) {
  Figure f{std::move(what), 1e300, 1e300};
  auto time = [](const std::function<Error()>& fn, double& best) -> Error {
    const double start = ThreadCpuSeconds();
    if (Error err = fn()) return err;
    best = std::min(best, ThreadCpuSeconds() - start);
    return {};
  };
  double ignored = 0;
  if (Error err = time(entity, ignored)) return Fail(err);
  if (Error err = time(direct, ignored)) return Fail(err);
  for (int i = 0; i < repeat; ++i) {
    if (Error err = time(entity, f.entity_s)) return Fail(err);
    if (Error err = time(direct, f.direct_s)) return Fail(err);
  }
  return f;
}

int64_t Scaled(const Options& o, int64_t n) { return std::max<int64_t>(1, static_cast<int64_t>(n * o.scale)); }

int Main(int argc, char** argv) {
  Options o;
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    try {
      if (a == "--dir") {
        base = v;
      } else if (a == "--repeat") {
        o.repeat = std::stoi(v);
      } else if (a == "--scale") {
        o.scale = std::stod(v);
      } else if (a == "--only") {
        only = v;
      } else {
        return Usage();
      }
    } catch (const std::exception&) {
      return Usage();
    }
  }
  if (o.repeat < 1 || !(o.scale > 0)) return Usage();
  o.dir = base / fmt::format("vantrel-store-bench-{}", ::getpid());
  std::error_code ec;
  std::filesystem::create_directories(o.dir, ec);
  if (ec) {
    fmt::print(stderr, "{}: {}\n", o.dir.string(), ec.message());
    return 1;
  }
  int status = 0;
  fmt::print("{:<62} {:>12} {:>12} {:>7}\n", "operation", "entity", "sqlite3", "ratio");
  for (const auto& [name, run] : Scenarios()) {
    if (!only.empty() && name != only) continue;
    Result<std::vector<Figure>> figures = run(o);
    if (!figures) {
      fmt::print(stderr, "{}: {}\n", name, figures.error().Message());
      status = 1;
      continue;
    }
    for (const Figure& f : *figures) {
      fmt::print("{:<62} {:>12} {:>12} {:>7.2f}\n", f.what, Ms(f.entity_s), Ms(f.direct_s), f.entity_s / f.direct_s);
    }
    std::fflush(stdout);
  }
  std::filesystem::remove_all(o.dir, ec);
  return status;
}

}  // namespace vantrel::bench::store

int main(int argc, char** argv) { return vantrel::bench::store::Main(argc, argv); }
