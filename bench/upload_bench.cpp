// Upload throughput and memory, in two modes.
//
// Engine mode (the default): synthetic JSON-file stores (a few measurements
// with many chunks, then many small measurements) are merged into one store
// and uploaded by the engine with shortened waits to the fake corvane server,
// which runs in a child process so that the peak memory measured is the
// engine's own. Next to each figure stands zlib level 1 (one thread) of the
// same length-prefixed chunk bytes, in the same batches, measured in the same
// run, and the bytes it makes beside those on the wire. Data throughput
// counts from the first chunk read to the last chunk deletion (that is, from
// the first to the last chunk request), so the fixed waits do not hide it.
// Right after each JSON-file run, the same data is uploaded from one SQLite
// store and its throughput is shown next to the JSON-file figure of that run.
// Each store is written and uploaded in a child process of its own, so that
// no earlier run's resident memory counts in a peak.
//
// Command mode: `vantrel upload` itself on an export zip, with its real
// waits and extraction, against the fake server in counting mode (see
// command_run.h); beside it `unzip -q` of the same zip. Without --zip the
// export of the "big" scenario is written and zipped first; --zip takes any
// export zip whose stores name one server at http://127.0.0.1:PORT.
//
//   vantrel_bench [--mode engine] [--store-mib 512] [--concurrency 1,3] [--request-size 1048576]
//                 [--chunk-kib 32] [--big 6] [--small 200] [--downtime-ms 10] [--pause-ms 100]
//                 [--log debug]
//   vantrel_bench --mode command [--zip EXPORT.zip | --store-mib 2048 --keep-zip PATH]
//                 [--concurrency 1,3] [--request-size 1048576] [--vantrel PATH]
//
// Scenarios are the list in Main: a scenario is stores of a shape.
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "bench/command_run.h"
#include "internal/pkg/db/jsondb/database.h"
#include "internal/pkg/uploader/chunk_batches.h"
#include "internal/pkg/uploader/uploader.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/db/sqlite/database.h"
#include "pkg/log/log.h"
#include "platform/malloc_arenas.h"
#include "platform/zip/zip.h"
#include "tests/support/chunk_blobs.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/multi_store.h"
#include "tests/support/sqlite_export.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace vantrel::bench {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Uuid kProject = *Uuid::Parse("5a1c2d3e-4f50-4162-8374-8596a7b8c9d0");
constexpr double kMiB = 1024.0 * 1024.0;

struct Options {
  std::string mode = "engine";  // or "command"
  std::string zip;              // command mode: the export to upload; empty: the "big" scenario's
  std::string keep_zip;         // command mode: where to keep the zip it writes
  std::string vantrel = VANTREL_BINARY;
  int64_t store_mib = 512;
  std::vector<uint64_t> concurrency{1, 3};
  int64_t request_size = 1048576;
  size_t chunk_kib = 32;
  int big = 6;
  int small = 200;
  int64_t downtime_ms = 10;
  int64_t pause_ms = 100;
  bool debug = false;  // the engine's debug lines on standard output
};

// The fake server in a child process, forked before any thread starts. It
// is told to stop by the closing of its control pipe and tells on request
// how many requests it answered.
class ServerProcess {
 public:
  ServerProcess() {
    int url_pipe[2];
    int ctl_pipe[2];
    if (pipe(url_pipe) != 0 || pipe(ctl_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(url_pipe[0]);
      close(ctl_pipe[1]);
      Serve(url_pipe[1], ctl_pipe[0]);
      _exit(0);
    }
    close(url_pipe[1]);
    close(ctl_pipe[0]);
    ctl_ = ctl_pipe[1];
    reply_ = url_pipe[0];
    url_ = ReadLine();
  }
  ~ServerProcess() {
    if (ctl_ >= 0) close(ctl_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  const std::string& URL() const { return url_; }
  // What the server answered since the last call.
  struct Counts {
    uint64_t requests = 0;
    uint64_t chunk_body_bytes = 0;  // of the chunk requests: the compressed batches
    uint64_t refused = 0;           // bodies that failed the server's checks, in all
  };
  Counts TakeCounts() {
    Counts c;
    if (write(ctl_, "c", 1) != 1) return c;
    std::stringstream(ReadLine()) >> c.requests >> c.chunk_body_bytes >> c.refused;
    return c;
  }

 private:
  static void Serve(int out, int in) {
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> chunk_body_bytes{0};
    test::FakeCorvaneServer::Options options;
    options.counting = true;
    options.on_request = [&](const test::RecordedRequest& r) {
      ++requests;
      if (r.path.ends_with("/stream_upload") || r.path.ends_with("/sequences/chunks")) chunk_body_bytes += r.body_size;
    };
    test::FakeCorvaneServer server(options);
    std::string url = server.URL() + "\n";
    if (write(out, url.data(), url.size()) < 0) return;
    char c = 0;
    while (read(in, &c, 1) == 1) {
      server.Api().FinishChecks();
      std::string counts = fmt::format("{} {} {}\n", requests.exchange(0), chunk_body_bytes.exchange(0),
                                       server.Api().RefusedBodies());
      if (write(out, counts.data(), counts.size()) < 0) return;
    }
    server.Stop();
  }

  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (read(reply_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

  pid_t pid_ = -1;
  int ctl_ = -1;
  int reply_ = -1;
  std::string url_;
};

// A store wrapper that notes when chunk work starts and ends: the first
// chunk read (the first batch being prepared) and the last chunk deletion
// (the last batch confirmed by the server).
class TimedStore final : public model::Database {
 public:
  explicit TimedStore(std::shared_ptr<model::Database> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<model::ChunkRepository> Chunk(const Uuid& m) override {
    return std::make_shared<TimedChunks>(inner_->Chunk(m), *this);
  }
  std::shared_ptr<model::BaseTimeRepository> BaseTime(const Uuid& m) override { return inner_->BaseTime(m); }
  Error Close() override { return inner_->Close(); }
  Error DeleteToFitSize(const Context& ctx, int64_t size) override { return inner_->DeleteToFitSize(ctx, size); }
  std::shared_ptr<model::Executer> Executer(const Uuid& m) override { return inner_->Executer(m); }
  std::shared_ptr<model::MeasurementRepository> Measurement() override { return inner_->Measurement(); }
  Error Open(const Context& ctx) override { return inner_->Open(ctx); }
  std::shared_ptr<model::SequenceRepository> Sequence(const Uuid& m) override { return inner_->Sequence(m); }
  Result<int64_t> Size() override { return inner_->Size(); }
  Result<std::shared_ptr<model::DatabaseTransaction>> Tx(const Context& ctx) override { return inner_->Tx(ctx); }

  Clock::duration Window() const {
    std::lock_guard lock(mu_);
    return last_delete_ - first_read_;
  }
  uint64_t Batches() const { return batches_.load(); }

 private:
  class TimedChunks final : public model::ChunkRepository {
   public:
    TimedChunks(std::shared_ptr<model::ChunkRepository> inner, TimedStore& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    Error Delete(const Context& ctx, const Uuid& s, const std::vector<uint64_t>& ids) override {
      Error err = inner_->Delete(ctx, s, ids);
      owner_.deleted();
      return err;
    }
    Result<std::vector<schema::Chunk>> Find(const Context& ctx, const Uuid& s,
                                            const std::vector<uint64_t>& ids) override {
      owner_.reading();
      return inner_->Find(ctx, s, ids);
    }
    Result<std::vector<schema::ChunkAbstract>> List(const Context& ctx, const Uuid& s) override {
      return inner_->List(ctx, s);
    }
    Error Save(const Context& ctx, const Uuid& s, const schema::Chunk& c) override { return inner_->Save(ctx, s, c); }

   private:
    std::shared_ptr<model::ChunkRepository> inner_;
    TimedStore& owner_;
  };

  void reading() {
    std::lock_guard lock(mu_);
    if (!started_) {
      started_ = true;
      first_read_ = Clock::now();
    }
  }
  void deleted() {
    ++batches_;
    std::lock_guard lock(mu_);
    last_delete_ = Clock::now();
  }

  std::shared_ptr<model::Database> inner_;
  mutable std::mutex mu_;  // guards the three below
  bool started_ = false;
  Clock::time_point first_read_{};
  Clock::time_point last_delete_{};
  std::atomic<uint64_t> batches_{0};
};

// One synthetic store of one measurement, and how to cut it like the engine.
struct StoreSpec {
  int sequences = 1;
  int chunks_per_sequence = 0;
  size_t chunk_size = 0;
};

struct Scenario {
  std::string name;
  std::vector<StoreSpec> stores;
};

int64_t FramedBytes(const Scenario& s) {
  int64_t total = 0;
  for (const auto& st : s.stores) {
    total += static_cast<int64_t>(st.sequences) * st.chunks_per_sequence * static_cast<int64_t>(st.chunk_size + 4);
  }
  return total;
}

// Writes the stores of a scenario under `root`: measurement and sequence
// files through the test builder, chunk files one by one so that no more
// than one blob is held at a time. Returns the store directories.
std::vector<fs::path> WriteScenario(const fs::path& root, const std::string& url, const Scenario& sc) {
  std::vector<fs::path> dirs;
  int index = 0;
  for (const StoreSpec& spec : sc.stores) {
    ++index;
    test::JsonStore js;
    js.base_times.push_back({.id = 1, .time = 1'700'000'000'000'000'000 + index * 1'000'000'000LL,
                             .type = "EDGE_RTC", .uploaded = false});
    js.state = test::MeasurementState{};
    js.state->name = fmt::format("bench {}", index);
    js.state->description = "synthetic";
    js.state->ended = true;
    for (int s = 0; s < spec.sequences; ++s) {
      uint32_t n = static_cast<uint32_t>(spec.chunks_per_sequence);
      test::SequenceDir dir(Uuid::New(), {}, n, n);
      dir.state = test::SequenceState{.upload_method = "Auto",
                                      .total_chunk_size = n * spec.chunk_size,
                                      .total_chunk_count = n};
      js.sequences.push_back(std::move(dir));
    }
    fs::path d = test::WriteJsonStore(
        test::JsonStoreDir(root, url, kProject, fmt::format("20240102_{:06}.000", index)), js);
    uint64_t id = 0;
    for (const auto& seq : js.sequences) {
      for (int c = 0; c < spec.chunks_per_sequence; ++c) {
        ++id;
        std::string blob = test::ChunkBlob(static_cast<uint32_t>(id), spec.chunk_size, index);
        std::ofstream(d / seq.uuid.String() / (std::to_string(id) + ".pbstream"), std::ios::binary)
            .write(blob.data(), static_cast<std::streamsize>(blob.size()));
      }
    }
    dirs.push_back(d);
  }
  sync();  // an unpacked export is on disk before the upload starts; no writeback during the run
  return dirs;
}

// The same measurements, sequences and chunk bytes as WriteScenario, in one
// SQLite store as an edge daemon keeps them, written row by row.
fs::path WriteSqliteScenario(const fs::path& root, const std::string& url, const Scenario& sc) {
  const fs::path file = test::JsonStoreDir(root, url, kProject, "edge.db");
  test::SqliteStoreWriter w(file);
  int index = 0;
  for (const StoreSpec& spec : sc.stores) {
    ++index;
    test::SqliteMeasurement m;
    m.name = fmt::format("bench {}", index);
    m.description = "synthetic";
    m.ended = true;
    w.AddMeasurement(m);
    w.AddBaseTime(m.uuid, {.time = 1'700'000'000'000'000'000 + index * 1'000'000'000LL, .type = "EDGE_RTC"});
    uint64_t id = 0;
    for (int s = 0; s < spec.sequences; ++s) {
      const uint32_t n = static_cast<uint32_t>(spec.chunks_per_sequence);
      test::SqliteSequence seq{.total_data_points = n, .expected_final_sequence_number = n};
      w.AddSequence(m.uuid, seq);
      for (int c = 0; c < spec.chunks_per_sequence; ++c) {
        ++id;
        w.AddChunk(seq.uuid, test::ChunkBlob(static_cast<uint32_t>(id), spec.chunk_size, index));
      }
    }
  }
  w.Close();
  sync();
  return file;
}

struct ZlibFigures {
  double bytes_per_second = 0;  // of the length-prefixed content
  int64_t compressed = 0;       // bytes of all gzip members
};

// zlib level 1, gzip framing, of every batch of the stores as the engine
// cuts them; the chunk files are read first and only the compression is
// timed.
ZlibFigures ZlibLevel1(const std::vector<fs::path>& dirs, int64_t batch_size) {
  Context ctx = Context::Background();
  Clock::duration spent{};
  int64_t bytes = 0;
  int64_t compressed = 0;
  std::string out;
  for (const fs::path& dir : dirs) {
    auto db = internal::jsondb::NewDatabase(dir);
    if (Error err = db->Open(ctx)) throw std::runtime_error(err.Message());
    auto list = db->Measurement()->List(ctx, true);
    if (!list) throw std::runtime_error(list.error().Message());
    for (const auto& m : *list) {
      for (const auto& s : m.Sequences) {
        auto chunks = db->Chunk(m.UUID)->List(ctx, s.UUID);
        if (!chunks) throw std::runtime_error(chunks.error().Message());
        for (const auto& batch : uploader::CutBatches(*chunks, batch_size)) {
          auto blobs = db->Chunk(m.UUID)->Find(ctx, s.UUID, batch.ids);
          if (!blobs) throw std::runtime_error(blobs.error().Message());
          auto start = Clock::now();
          z_stream z{};
          deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
          out.resize(deflateBound(&z, static_cast<uLong>(batch.size + 4 * batch.ids.size())));
          z.next_out = reinterpret_cast<Bytef*>(out.data());
          z.avail_out = static_cast<uInt>(out.size());
          for (const auto& c : *blobs) {
            unsigned char len[4] = {static_cast<unsigned char>(c.Blob.size() >> 24),
                                    static_cast<unsigned char>(c.Blob.size() >> 16),
                                    static_cast<unsigned char>(c.Blob.size() >> 8),
                                    static_cast<unsigned char>(c.Blob.size())};
            z.next_in = len;
            z.avail_in = 4;
            deflate(&z, Z_NO_FLUSH);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.Blob.data()));
            z.avail_in = static_cast<uInt>(c.Blob.size());
            deflate(&z, Z_NO_FLUSH);
            bytes += static_cast<int64_t>(c.Blob.size()) + 4;
          }
          deflate(&z, Z_FINISH);
          compressed += static_cast<int64_t>(z.total_out);
          deflateEnd(&z);
          spent += Clock::now() - start;
        }
      }
    }
    db->Close();
  }
  return {static_cast<double>(bytes) / std::chrono::duration<double>(spent).count(), compressed};
}

// The peak resident memory since the last reset, in bytes.
int64_t PeakRss() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs `f` in a child process forked from this one, which holds no thread
// and has run nothing heavy, and gives back its result: every measured run
// starts from the same small process, so that no earlier run's freed but
// resident memory counts in its peak.
template <class T, class F>
T InChild(F&& f) {
  static_assert(std::is_trivially_copyable_v<T>);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    int rc = 0;
    try {
      const T value = f();
      if (write(fds[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) rc = 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vantrel_bench: %s\n", e.what());
      rc = 1;
    }
    std::fflush(stdout);
    _exit(rc);
  }
  close(fds[1]);
  T value{};
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&value) + got, sizeof value - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof value || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("a measured run failed");
  }
  return value;
}

struct RunFigures {
  double bytes_per_second = 0;
  double requests_per_second = 0;
  int64_t peak = 0;
  double total_seconds = 0;
  ServerProcess::Counts server;
};

// Uploads everything of an open store and measures the run.
RunFigures RunEngineOn(ServerProcess& server, std::shared_ptr<model::Database> store, const Options& o,
                       uint64_t concurrency, int64_t framed) {
  Context ctx = Context::Background();
  auto timed = std::make_shared<TimedStore>(store);

  corvane::Config cfg;
  cfg.URL = server.URL();
  cfg.ProjectUUID = kProject;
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
  params.UploadRequestSize = o.request_size;
  params.UploadBulkRequestSize = o.request_size;

  server.TakeCounts();  // reset
  // What writing the store freed goes back to the system first.
  malloc_trim(0);
  ResetPeakRss();
  auto engine = uploader::NewUploader(timed, cfg, nullptr, ec);
  auto [run_ctx, cancel] = WithCancel(ctx);
  const auto start = Clock::now();
  std::jthread run([&, c = run_ctx] { engine->Run(c, params); });
  while (!engine->Idle() && Clock::now() - start < 30min) std::this_thread::sleep_for(5ms);
  const auto total = Clock::now() - start;
  cancel();
  run.join();

  RunFigures f;
  const double window = std::chrono::duration<double>(timed->Window()).count();
  f.bytes_per_second = static_cast<double>(framed) / window;
  f.requests_per_second = static_cast<double>(timed->Batches()) / window;
  f.peak = PeakRss();
  f.total_seconds = std::chrono::duration<double>(total).count();
  f.server = server.TakeCounts();
  store->Close();
  return f;
}

RunFigures RunEngine(ServerProcess& server, const std::vector<fs::path>& dirs, const Options& o,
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

RunFigures RunSqliteEngine(ServerProcess& server, const fs::path& file, const Options& o, uint64_t concurrency,
                           int64_t framed) {
  auto db = std::make_shared<sqlite::Database>(file.string());
  if (Error err = db->Open(Context::Background())) throw std::runtime_error(err.Message());
  return RunEngineOn(server, db, o, concurrency, framed);
}

std::vector<uint64_t> ParseList(const std::string& text) {
  std::vector<uint64_t> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(std::stoull(item));
  return out;
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "--mode") o.mode = value;
    else if (flag == "--zip") o.zip = value;
    else if (flag == "--keep-zip") o.keep_zip = value;
    else if (flag == "--vantrel") o.vantrel = value;
    else if (flag == "--store-mib") o.store_mib = std::stoll(value);
    else if (flag == "--concurrency") o.concurrency = ParseList(value);
    else if (flag == "--request-size") o.request_size = std::stoll(value);
    else if (flag == "--chunk-kib") o.chunk_kib = std::stoull(value);
    else if (flag == "--big") o.big = std::stoi(value);
    else if (flag == "--small") o.small = std::stoi(value);
    else if (flag == "--downtime-ms") o.downtime_ms = std::stoll(value);
    else if (flag == "--pause-ms") o.pause_ms = std::stoll(value);
    else if (flag == "--log") o.debug = value == "debug";
    else throw std::invalid_argument("unknown flag " + flag);
  }
  if (o.store_mib < 0 || o.big < 0 || o.small < 0 || o.chunk_kib == 0 || o.request_size <= 0) {
    throw std::invalid_argument("sizes and counts must be positive (--big and --small may be 0)");
  }
  for (uint64_t n : o.concurrency) {
    if (n == 0) throw std::invalid_argument("--concurrency takes whole numbers from 1");
  }
  if (o.mode != "engine" && o.mode != "command") throw std::invalid_argument("--mode is engine or command");
  return o;
}

// The scenarios, each a list of stores of one shape; "big" is also the
// export of command mode.
std::vector<Scenario> Scenarios(const Options& o) {
  const size_t chunk = o.chunk_kib * 1024;
  const int64_t per_store = o.big > 0 ? o.store_mib * 1024 * 1024 / o.big : 0;
  Scenario big{"big", {}};
  for (int i = 0; i < o.big; ++i) {
    big.stores.push_back({.sequences = 2,
                          .chunks_per_sequence = static_cast<int>(per_store / 2 / static_cast<int64_t>(chunk)),
                          .chunk_size = chunk});
  }
  Scenario small{"small", {}};
  for (int i = 0; i < o.small; ++i) small.stores.push_back({.sequences = 1, .chunks_per_sequence = 8, .chunk_size = 4096});
  return {big, small};
}

void PrintScenario(const Scenario& sc) {
  const auto& first = sc.stores.front();
  fmt::print("\n{}: {} measurements x {} sequences x {} chunks of {} bytes, {:.1f} MiB framed\n", sc.name,
             sc.stores.size(), first.sequences, first.chunks_per_sequence, first.chunk_size, FramedBytes(sc) / kMiB);
}

std::string Refused(const ServerProcess::Counts& c) {
  return c.refused ? fmt::format(", {} BODIES REFUSED by the server's checks", c.refused) : "";
}

double Bound(const Options& o, uint64_t concurrency) {
  return 3.0 * static_cast<double>(o.request_size) * static_cast<double>(concurrency) + 32 * kMiB;
}

int EngineMode(const Options& o) {
  ServerProcess server;  // before any thread
  fmt::print("engine timers: downtime {} ms, cycle pause {} ms; request size {} bytes; server {}\n", o.downtime_ms,
             o.pause_ms, o.request_size, server.URL());
  for (const Scenario& sc : Scenarios(o)) {
    if (sc.stores.empty()) continue;  // --big 0 or --small 0
    const int64_t framed = FramedBytes(sc);
    PrintScenario(sc);
    const auto zlib = InChild<ZlibFigures>([&] {
      test::TempDir tmp("vantrel-bench");
      return ZlibLevel1(WriteScenario(tmp.Path(), server.URL(), sc), o.request_size);
    });
    fmt::print("  zlib level 1, one thread: {:8.1f} MiB/s, {:.1f} MiB compressed\n", zlib.bytes_per_second / kMiB,
               zlib.compressed / kMiB);
    for (uint64_t n : o.concurrency) {
      const auto json = InChild<RunFigures>([&] {
        test::TempDir tmp("vantrel-bench");
        return RunEngine(server, WriteScenario(tmp.Path(), server.URL(), sc), o, n, framed);
      });
      fmt::print(
          "  concurrency {}: {:8.1f} MiB/s = {:.2f} x zlib, {:7.1f} chunk requests/s, on the wire {:.1f} MiB = {:.3f} "
          "x zlib's, peak memory {:.1f} MiB (bound {:.1f} MiB), whole run {:.2f} s, {} requests{}\n",
          n, json.bytes_per_second / kMiB, json.bytes_per_second / zlib.bytes_per_second, json.requests_per_second,
          static_cast<double>(json.server.chunk_body_bytes) / kMiB,
          static_cast<double>(json.server.chunk_body_bytes) / static_cast<double>(zlib.compressed), json.peak / kMiB,
          Bound(o, n) / kMiB, json.total_seconds, json.server.requests, Refused(json.server));
      // The same data from one SQLite store, right after the JSON-file run.
      const auto f = InChild<RunFigures>([&] {
        test::TempDir tmp("vantrel-bench");
        return RunSqliteEngine(server, WriteSqliteScenario(tmp.Path(), server.URL(), sc), o, n, framed);
      });
      fmt::print(
          "  sqlite store, concurrency {}: {:8.1f} MiB/s = {:.2f} x json-file store, {:.2f} x zlib, {:7.1f} chunk "
          "requests/s, peak memory {:.1f} MiB (bound {:.1f} MiB), whole run {:.2f} s, {} requests{}\n",
          n, f.bytes_per_second / kMiB, f.bytes_per_second / json.bytes_per_second,
          f.bytes_per_second / zlib.bytes_per_second, f.requests_per_second, f.peak / kMiB, Bound(o, n) / kMiB,
          f.total_seconds, f.server.requests, Refused(f.server));
    }
  }
  return 0;
}

int CommandMode(const Options& o) {
  const fs::path base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::optional<test::TempDir> made;
  std::string zip_path = o.zip;
  if (zip_path.empty()) {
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
    {
      test::TempDir tree("vantrel-bench-tree");
      WriteScenario(tree.Path(), url, big);
      zip_path = o.keep_zip.empty() ? (made->Path() / "export.zip").string() : o.keep_zip;
      test::WriteZipOfTree(zip_path, tree.Path(), 1);
    }
  }
  const std::vector<std::string> databases = ExportDatabases(zip_path);
  uint64_t entries = 0;
  {
    auto reader = zip::Reader::Open(zip_path);
    if (!reader) throw std::runtime_error(reader.error().Message());
    (void)(*reader)->ForEach([&](const zip::Entry&) {
      ++entries;
      return Error{};
    });
  }
  fmt::print("command: {} on {} ({:.1f} MiB, {} entries, {} databases); request size {} bytes\n", o.vantrel, zip_path,
             static_cast<double>(fs::file_size(zip_path)) / kMiB, entries, databases.size(), o.request_size);
  const double unzip = UnzipSeconds(zip_path, base.string());
  if (unzip >= 0) fmt::print("  unzip -q: {:.2f} s\n", unzip);
  for (uint64_t n : o.concurrency) {
    test::TempDir work("vantrel-bench-work");
    CommandFigures f = RunCommand({.vantrel = o.vantrel,
                                   .zip = zip_path,
                                   .work_dir = work.Path().string(),
                                   .concurrency = n,
                                   .request_size = o.request_size});
    const double others = f.wall_seconds - f.unpack_seconds - f.window_seconds;
    fmt::print(
        "  concurrency {}: exit {}, wall {:.2f} s; unpack {:.2f} s{}; {:.1f} MiB/s over {:.2f} s of batch windows; "
        "{:.2f} s per database outside them; {:.1f} requests per measurement ({} chunk requests, {:.1f} MiB on the "
        "wire); peak memory {:.1f} MiB (bound {:.1f} MiB)\n",
        n, f.exit_code, f.wall_seconds, f.unpack_seconds,
        unzip > 0 ? fmt::format(" ({:.2f} x the time of unzip -q)", f.unpack_seconds / unzip) : std::string(),
        f.window_seconds > 0 ? static_cast<double>(f.chunk_bytes) / f.window_seconds / kMiB : 0.0, f.window_seconds,
        databases.empty() ? 0.0 : others / static_cast<double>(databases.size()),
        f.measurements ? static_cast<double>(f.requests) / static_cast<double>(f.measurements) : 0.0,
        f.chunk_requests, static_cast<double>(f.chunk_body_bytes) / kMiB, static_cast<double>(f.peak_rss) / kMiB,
        Bound(o, n) / kMiB);
    if (f.refused_bodies > 0) fmt::print("  {} BODIES REFUSED by the server's checks\n", f.refused_bodies);
    if (f.exit_code != 0) fmt::print("  standard error: {}", f.error);
  }
  return 0;
}

int Main(int argc, char** argv) {
  Options o = ParseArgs(argc, argv);
  log::CurrentLevel = o.debug ? log::LogLevel::Debug : log::LogLevel::Warn;
  return o.mode == "engine" ? EngineMode(o) : CommandMode(o);
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  vantrel::CapMallocArenas();  // as the command does, so that the engine's peak is the command's
  try {
    return vantrel::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vantrel_bench: " << e.what() << "\n";
    return 1;
  }
}
