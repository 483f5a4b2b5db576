// Upload throughput and memory of the engine: synthetic JSON-file stores
// (a few measurements with many chunks, then many small measurements) are
// uploaded to the fake corvane server, which runs in a child process so that
// the peak memory measured is the engine's own. Next to each figure stands
// zlib level 1 (one thread) of the same length-prefixed chunk bytes, in the
// same batches, measured in the same run.
//
//   vantrel_bench [--store-mib 512] [--concurrency 1,3] [--request-size 1048576]
//                 [--chunk-kib 32] [--big 6] [--small 200] [--downtime-ms 10] [--pause-ms 100]
//                 [--log debug]
//
// Data throughput counts from the first chunk read to the last chunk
// deletion (that is, from the first to the last chunk request), so the
// engine's fixed waits before and after do not hide it.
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
#include <vector>

#include <fmt/format.h>

#include "internal/pkg/db/jsondb/database.h"
#include "internal/pkg/uploader/chunk_batches.h"
#include "internal/pkg/uploader/uploader.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/log/log.h"
#include "tests/support/chunk_blobs.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/multi_store.h"
#include "tests/support/temp_dir.h"

namespace vantrel::bench {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Uuid kProject = *Uuid::Parse("5a1c2d3e-4f50-4162-8374-8596a7b8c9d0");
constexpr double kMiB = 1024.0 * 1024.0;

struct Options {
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
  // "N requests": what the server answered since the last call.
  std::string Counts() {
    if (write(ctl_, "c", 1) != 1) return "?";
    return ReadLine();
  }

 private:
  static void Serve(int out, int in) {
    std::atomic<uint64_t> requests{0};
    test::FakeCorvaneServer::Options options;
    options.keep_chunk_blobs = false;
    options.record_bodies = false;
    options.on_request = [&](const test::RecordedRequest&) { ++requests; };
    test::FakeCorvaneServer server(options);
    std::string url = server.URL() + "\n";
    if (write(out, url.data(), url.size()) < 0) return;
    char c = 0;
    while (read(in, &c, 1) == 1) {
      std::string counts = fmt::format("{} requests\n", requests.exchange(0));
      server.ClearRequests();  // the log would grow with every request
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

// zlib level 1, gzip framing, of every batch of the stores as the engine
// cuts them; the chunk files are read first and only the compression is
// timed. Bytes per second of the length-prefixed content.
double ZlibBytesPerSecond(const std::vector<fs::path>& dirs, int64_t batch_size) {
  Context ctx = Context::Background();
  Clock::duration spent{};
  int64_t bytes = 0;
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
          deflateEnd(&z);
          spent += Clock::now() - start;
        }
      }
    }
    db->Close();
  }
  return static_cast<double>(bytes) / std::chrono::duration<double>(spent).count();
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

struct RunFigures {
  double bytes_per_second = 0;
  double requests_per_second = 0;
  int64_t peak = 0;
  double total_seconds = 0;
  std::string server;
};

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
  auto timed = std::make_shared<TimedStore>(multi);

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

  server.Counts();  // reset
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
  f.server = server.Counts();
  multi->Close();
  return f;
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
    if (flag == "--store-mib") o.store_mib = std::stoll(value);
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
  return o;
}

int Main(int argc, char** argv) {
  Options o = ParseArgs(argc, argv);
  ServerProcess server;  // before any thread
  log::CurrentLevel = o.debug ? log::LogLevel::Debug : log::LogLevel::Warn;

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

  fmt::print("engine timers: downtime {} ms, cycle pause {} ms; request size {} bytes; server {}\n", o.downtime_ms,
             o.pause_ms, o.request_size, server.URL());
  for (const Scenario* sc : {&big, &small}) {
    if (sc->stores.empty()) continue;  // --big 0 or --small 0
    const int64_t framed = FramedBytes(*sc);
    const auto& first = sc->stores.front();
    fmt::print("\n{}: {} measurements x {} sequences x {} chunks of {} bytes, {:.1f} MiB framed\n", sc->name,
               sc->stores.size(), first.sequences, first.chunks_per_sequence, first.chunk_size, framed / kMiB);
    double zlib = 0;
    {
      test::TempDir tmp("vantrel-bench");
      auto dirs = WriteScenario(tmp.Path(), server.URL(), *sc);
      zlib = ZlibBytesPerSecond(dirs, o.request_size);
    }
    fmt::print("  zlib level 1, one thread: {:8.1f} MiB/s\n", zlib / kMiB);
    for (uint64_t n : o.concurrency) {
      test::TempDir tmp("vantrel-bench");
      auto dirs = WriteScenario(tmp.Path(), server.URL(), *sc);
      RunFigures f = RunEngine(server, dirs, o, n, framed);
      const double bound = 3.0 * static_cast<double>(o.request_size) * static_cast<double>(n) + 32 * kMiB;
      fmt::print(
          "  concurrency {}: {:8.1f} MiB/s = {:.2f} x zlib, {:7.1f} chunk requests/s, peak memory {:.1f} MiB "
          "(bound {:.1f} MiB), whole run {:.2f} s, server {}\n",
          n, f.bytes_per_second / kMiB, f.bytes_per_second / zlib, f.requests_per_second, f.peak / kMiB,
          bound / kMiB, f.total_seconds, f.server);
    }
  }
  return 0;
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  try {
    return vantrel::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vantrel_bench: " << e.what() << "\n";
    return 1;
  }
}
