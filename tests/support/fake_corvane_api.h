// The corvane server's REST API as the fake server answers it: the
// operations under "/api" with their JSON and protobuf bodies, their status
// codes, and the measurements, base times, sequences and chunk blobs they
// keep in memory. The transport (sockets, TLS, faults, the request log) is
// FakeCorvaneServer's.
//
// What it checks, so that a wrong request fails visibly: UUIDs in paths,
// headers and bodies are the 36-character lower-case form; JSON bodies come
// with Content-Type "application/json", are objects, hold only the members
// of their model with the right JSON kinds and every required member.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/http_exchange.h"

namespace vantrel::test {

struct FakeBaseTime {
  int64_t id = 0;
  std::string type{};      // the server's base-time type, from the priority
  std::string basetime{};  // the text as the client sent it
  int32_t priority = 0;
  std::string name{};
  int64_t elapsed_time = 0;
};

struct FakeSequence {
  std::string uuid{};
  std::optional<int64_t> expected_data_points{};
  std::optional<int64_t> final_sequence_number{};  // present: finalised
  int registrations = 0;             // sequence replace requests taken
  std::vector<std::string> chunks{};   // every chunk blob taken, in arrival order, as sent
  int64_t chunk_count = 0;           // chunks taken (also when blobs are not kept)
  int64_t chunk_bytes = 0;           // bytes of the chunks taken
  std::set<uint32_t> sequence_numbers{};  // of the chunks taken
};

struct FakeMeasurement {
  std::string project_uuid{};
  std::string uuid{};
  std::string edge_uuid{};
  std::string name{};
  std::string description{};
  std::string basetime = "2024-01-01T00:00:00Z";  // the creation's text as sent
  std::string basetime_type = "edge_rtc";
  std::optional<int32_t> basetime_priority{};
  std::optional<std::string> basetime_name{};
  bool is_protected = false;
  bool ended = false;
  bool completed = false;
  bool trashed = false;
  std::string created_at{};  // filled when empty
  std::vector<FakeBaseTime> base_times{};  // the creation's own first
  std::vector<FakeSequence> sequences{};   // in order of first appearance

  const FakeSequence* Sequence(std::string_view sequence_uuid) const;
};

class FakeCorvaneApi {
 public:
  // `defer_stream_checks`: a stream upload is answered 202 at once when its
  // headers are right and its measurement is live, and its body is checked
  // beside on worker threads, so that checking costs the client no time; a
  // body that fails the check is counted by RefusedBodies() and none of its
  // chunks are taken. For benchmarks, whose bodies are expected to pass.
  FakeCorvaneApi(std::string version, std::string user_name, bool keep_chunk_blobs,
                 bool defer_stream_checks = false);
  ~FakeCorvaneApi();  // finishes the deferred checks
  FakeCorvaneApi(const FakeCorvaneApi&) = delete;
  FakeCorvaneApi& operator=(const FakeCorvaneApi&) = delete;

  // Answers one request whose path starts with "/api".
  HttpReply Handle(const HttpRequest& request);

  void SetVersion(std::string version);
  // Requests other than the version inquiry without this "X-Corvane-Token"
  // get 401; nullopt: any token or none is taken.
  void SetRequiredToken(std::optional<std::string> token);

  // Puts a measurement on the server as if it had been created (replacing
  // one of the same UUID); `project_uuid` must be set.
  void PutMeasurement(FakeMeasurement measurement);
  // Moves a measurement into the trash; false when there is none.
  bool TrashMeasurement(std::string_view uuid);
  // Removes a measurement for good; false when there is none.
  bool RemoveMeasurement(std::string_view uuid);

  std::optional<FakeMeasurement> Measurement(std::string_view uuid) const;
  std::vector<FakeMeasurement> Measurements() const;  // in order of creation
  // The chunk blobs taken for one sequence, in arrival order.
  std::vector<std::string> ReceivedChunks(std::string_view measurement_uuid, std::string_view sequence_uuid) const;

  // Waits until every deferred check has been made.
  void FinishChecks();
  // Stream bodies refused by deferred checks, and the reason of the first.
  size_t RefusedBodies() const;
  std::string FirstRefusal() const;

 private:
  // Called with `lock` holding mu_; the chunk uploads let go of it while
  // they decode their bodies.
  HttpReply Dispatch(const HttpRequest& request, const std::vector<std::string>& segments,
                     std::unique_lock<std::mutex>& lock);
  HttpReply CreateMeasurement(const HttpRequest& request, const std::string& project, const std::string& uuid);
  HttpReply GetMeasurement(const std::string& project, const std::string& uuid);
  HttpReply UpdateMeasurement(const HttpRequest& request, const std::string& project, const std::string& uuid);
  HttpReply EndMeasurement(const std::string& project, const std::string& uuid);
  HttpReply CompleteMeasurement(const std::string& project, const std::string& uuid);
  HttpReply CreateBaseTime(const HttpRequest& request, const std::string& project, const std::string& uuid);
  HttpReply ListSequences(const std::string& project, const std::string& uuid);
  HttpReply ReplaceSequence(const HttpRequest& request, const std::string& project, const std::string& uuid,
                            const std::string& sequence);
  HttpReply ListTrashed(const HttpRequest& request, const std::string& project);
  HttpReply UploadChunks(const HttpRequest& request, const std::string& project, std::unique_lock<std::mutex>& lock);
  HttpReply StreamUpload(const HttpRequest& request, const std::string& project, std::unique_lock<std::mutex>& lock);

  // The live measurement of `project`, or nullptr (unknown, other project or trashed).
  FakeMeasurement* Live(const std::string& project, const std::string& uuid);
  FakeSequence& SequenceOf(FakeMeasurement& m, const std::string& sequence_uuid);
  void TakeChunk(FakeSequence& s, std::string blob, uint32_t sequence_number);
  void CheckDeferred(std::stop_token stop);

  // A stream upload answered before its body was checked.
  struct DeferredCheck {
    std::string project;
    std::string measurement;
    std::string sequence;
    std::string body;
  };
  static constexpr size_t kMaxDeferred = 8;  // bounds the bodies held

  const bool keep_chunk_blobs_;
  const bool defer_stream_checks_;
  mutable std::mutex mu_;  // guards everything below
  std::string version_;
  std::string user_name_;
  std::optional<std::string> required_token_;
  std::map<std::string, FakeMeasurement, std::less<>> measurements_;
  std::vector<std::string> order_;  // measurement UUIDs in order of creation
  int64_t next_base_time_id_ = 1;
  std::condition_variable checks_changed_;
  std::deque<DeferredCheck> deferred_;
  size_t checking_ = 0;  // deferred checks taken by a worker, not yet done
  size_t refused_ = 0;
  std::string first_refusal_;
  std::vector<std::jthread> checkers_;  // last: joined before the rest goes
};

}  // namespace vantrel::test
