/*
 * Answers the HTTP requests of a measurement service from memory, so that client code can be
 * tested against it. Handle checks the token and Dispatch picks the handler by path and method,
 * both under one mutex that also covers the methods a test calls directly. Handlers read a JSON
 * body through BodyReader, look the measurement up and build the reply from its state. Chunk
 * uploads drop the mutex while they decode, or, in deferred mode, queue the body for worker
 * threads; FinishChecks must then return before a test reads the results.
 */
#include "tests/support/fake_corvane_api.h"

#include <re2/re2.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "tests/support/chunk_upload_body.h"

namespace vantrel::test {

namespace {

using Json = nlohmann::ordered_json;

// Reported as the uuid of both the user and the edge reply, so a client sees the same identity on
// either route.
constexpr std::string_view kUserUuid = "5e0c6d52-8a3e-4c1b-9a51-0f6f5b2c7d10";
// The names a request body may use for a base-time type. TypeOfPriority returns a subset of these,
// so a type derived from a priority is also one that BaseTimeType would accept.
constexpr std::string_view kBaseTimeTypes[] = {"edge_rtc", "ntp", "gps", "api_first_received",
                                               "volatile", "manual", "undefined"};

// Current time in UTC with whole seconds, such as 2024-05-01T10:00:00Z. That is 20 characters plus
// the terminator, well inside the buffer, and the result is itself a form that IsTime accepts.
std::string NowText() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// FullMatch anchors the pattern at both ends, so surrounding text is refused. Only lower-case hex
// digits match; an upper-case UUID gets a 400 from the callers.
bool IsUuid(std::string_view s) {
  static const RE2 re("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  return RE2::FullMatch(s, re);
}

// The pattern fixes the layout and the return statement checks the range of each field. The
// fraction is optional, but an offset or Z is required.
bool IsTime(std::string_view s) {
  static const RE2 re(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:Z|[+-](\d{2}):(\d{2})))");
  int year, month, day, hour, minute, second;
  // Taken as strings because these groups take no part in the match when the time ends in Z: RE2
  // then stores an empty string, whereas parsing an empty group into an int would make the whole
  // match fail.
  std::string off_h, off_m;
  if (!RE2::FullMatch(s, re, &year, &month, &day, &hour, &minute, &second, &off_h, &off_m)) return false;
  // The pattern guarantees two digits in each part, so stoi cannot throw. +05:30 passes, +24:00
  // does not.
  bool offset_ok = off_h.empty() || (std::stoi(off_h) < 24 && std::stoi(off_m) < 60);
  // Second 60 is let through for leap seconds. The day is held to 1 to 31 whatever the month.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 && second < 61 && offset_ok;
}

bool IsBaseTimeType(std::string_view s) {
  return std::find(std::begin(kBaseTimeTypes), std::end(kBaseTimeTypes), s) != std::end(kBaseTimeTypes);
}

// Derives the type for a base time added later, whose request carries a priority but no type. A
// priority outside the listed ones is still accepted and becomes "undefined"; 50, for example,
// does.
std::string TypeOfPriority(int64_t priority) {
  switch (priority) {
    case 20: return "edge_rtc";
    case 30: return "ntp";
    case 40: return "gps";
    case 60: return "manual";
    default: return "undefined";
  }
}

// Compact output, since an indent of -1 means no line breaks. The replace handler swaps invalid
// UTF-8 for the replacement character; the default handler would throw while the reply is being
// built.
HttpReply JsonReply(int status, const Json& body) {
  return {status, body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8"};
}

// The status is repeated in the body as "code", so both always agree.
HttpReply ErrorReply(int status, std::string message) {
  return JsonReply(status, Json{{"code", status}, {"message", std::move(message)}});
}

HttpReply NotFound(std::string_view what) { return ErrorReply(404, std::string(what) + " not found"); }

// The media type of a Content-Type value, without parameters, in lower case.
std::string MediaType(const HttpRequest& request) {
  std::string v = request.Header("Content-Type").value_or("");
  // Without a semicolon find gives npos and substr keeps the whole value. "Application/JSON;
  // charset=utf-8" ends up as "application/json".
  v = v.substr(0, v.find(';'));
  std::erase_if(v, [](char c) { return c == ' ' || c == '\t'; });
  // The parameter is an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
  return v;
}

// Reads the members of one JSON request body, keeping the first error.
class BodyReader {
 public:
  // Checks the media type, the syntax and the member names before any member is read, so these
  // errors win over those of the getters. After a failure the getters still may be called: json_
  // is then no object, Member returns null and the first error stands. A handler can therefore
  // read all its members in a row and call Error once.
  BodyReader(const HttpRequest& request, std::initializer_list<std::string_view> members) {
    if (MediaType(request) != "application/json") {
      status_ = 415;
      error_ = "Content-Type must be application/json";
      return;
    }
    // The false argument turns off exceptions; a syntax error yields a discarded value, which the
    // next test catches together with arrays and scalars.
    json_ = Json::parse(request.body, nullptr, false);
    if (json_.is_discarded() || !json_.is_object()) {
      Fail("the body is not a JSON object");
      return;
    }
    for (const auto& [key, value] : json_.items()) {
      if (std::find(members.begin(), members.end(), key) == members.end()) Fail("unknown member '" + key + "'");
    }
  }

  // Returns nullopt both for an absent optional member and for a failed one. Only Error tells the
  // two apart, so callers must check it before they use a value or dereference a required one.
  std::optional<std::string> Text(const char* key, bool required) {
    const Json* v = Member(key, required);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) return Fail(std::string("member '") + key + "' must be a string"), std::nullopt;
    return v->get<std::string>();
  }

  // Accepts JSON integers only, so 1.0 and "1" are refused. The bounds are inclusive.
  std::optional<int64_t> Integer(const char* key, bool required, int64_t min = std::numeric_limits<int64_t>::min(),
                                 int64_t max = std::numeric_limits<int64_t>::max()) {
    const Json* v = Member(key, required);
    if (v == nullptr) return std::nullopt;
    // The parser stores non-negative integers as unsigned, so these are compared as uint64_t
    // before the cast. With the default max, 9223372036854775808 is refused here instead of
    // wrapping to a negative number in the int64_t read below.
    bool fits = v->is_number_integer() &&
                (v->is_number_unsigned() ? v->get<uint64_t>() <= static_cast<uint64_t>(max)
                                         : v->get<int64_t>() >= min && v->get<int64_t>() <= max);
    if (!fits) return Fail(std::string("member '") + key + "' must be an integer in range"), std::nullopt;
    return v->get<int64_t>();
  }

  std::optional<bool> Boolean(const char* key, bool required) {
    const Json* v = Member(key, required);
    if (v == nullptr) return std::nullopt;
    if (!v->is_boolean()) return Fail(std::string("member '") + key + "' must be true or false"), std::nullopt;
    return v->get<bool>();
  }

  // Builds on Text, so a missing member or a wrong type has already been recorded when v is empty;
  // only a string that was read gets the format check. The text is returned as sent, not
  // normalised.
  std::optional<std::string> Time(const char* key, bool required) {
    auto v = Text(key, required);
    if (v && !IsTime(*v)) return Fail(std::string("member '") + key + "' is not an RFC 3339 time"), std::nullopt;
    return v;
  }

  std::optional<std::string> BaseTimeType(const char* key, bool required) {
    auto v = Text(key, required);
    if (v && !IsBaseTimeType(*v)) return Fail(std::string("member '") + key + "' is not a base-time type"), std::nullopt;
    return v;
  }

  // The error reply, when any member failed.
  std::optional<HttpReply> Error() const {
    // An empty message is the mark of success, so each message given to Fail must be non-empty.
    if (error_.empty()) return std::nullopt;
    return ErrorReply(status_, error_);
  }

 private:
  // A member set to null counts as absent: fine when optional, an error when required. The
  // returned pointer points into json_ and lives no longer than the reader.
  const Json* Member(const char* key, bool required) {
    if (!json_.is_object()) return nullptr;
    auto it = json_.find(key);
    if (it == json_.end() || it->is_null()) {
      if (required) Fail(std::string("member '") + key + "' is required");
      return nullptr;
    }
    return &*it;
  }

  void Fail(std::string message) {
    // Later errors are dropped, so the reply names the first problem in the order the handler
    // reads its members. This also keeps the 415 text from being replaced.
    if (error_.empty()) error_ = std::move(message);
  }

  Json json_;
  int status_ = 400;
  std::string error_;
};

// The base time itself stores no time of creation, so the caller supplies the one shown for both
// timestamps.
Json BaseTimeJson(const FakeBaseTime& b, const std::string& at) {
  return Json{{"id", b.id},
              {"type", b.type},
              {"basetime", b.basetime},
              {"priority", b.priority},
              {"name", b.name},
              {"elapsed_time", b.elapsed_time},
              {"created_at", at},
              {"updated_at", at}};
}

// The expected count and the final number appear only once they have been registered; a sequence
// known merely from uploaded chunks lacks both members. The JSON type keeps insertion order, so
// the order of these statements is the order in the reply.
Json SequenceJson(const FakeSequence& s, const std::string& at) {
  Json j{{"uuid", s.uuid}};
  if (s.expected_data_points) j["expected_data_points"] = *s.expected_data_points;
  j["received_chunks_count"] = s.chunk_count;
  if (s.final_sequence_number) j["final_sequence_number"] = *s.final_sequence_number;
  j["created_at"] = at;
  j["updated_at"] = at;
  return j;
}

// Completed is tested first, so a measurement that is both ended and completed reports
// "completed".
std::string StatusText(const FakeMeasurement& m) {
  if (m.completed) return "completed";
  if (m.ended) return "ended";
  return "measuring";
}

// Builds the reply from the current state of the measurement. The received counts and the ratios
// are fixed at zero, whatever chunks have arrived; tests should look at the stored sequences for
// those.
Json MeasurementJson(const FakeMeasurement& m) {
  int64_t expected = 0;
  // Sequences without a registered expectation add nothing: 100, unset and 50 give 150.
  for (const auto& s : m.sequences) expected += s.expected_data_points.value_or(0);
  Json j{{"uuid", m.uuid},
         {"name", m.name},
         {"description", m.description},
         {"basetime", m.basetime},
         {"basetime_type", m.basetime_type}};
  // max_element must not be dereferenced on an empty list, which a measurement put in directly by
  // a test may have. Of equal priorities the first entry wins.
  if (!m.base_times.empty()) {
    auto best = std::max_element(m.base_times.begin(), m.base_times.end(),
                                 [](const auto& a, const auto& b) { return a.priority < b.priority; });
    j["max_priority_basetime_id"] = best->id;
  }
  j["edge_uuid"] = m.edge_uuid;
  j["duration"] = 0;
  j["completed"] = m.completed;
  j["protected"] = m.is_protected;
  // The sequences are "closed" by ending alone; completing a measurement that was not ended leaves
  // them "open".
  j["sequences"] = Json{{"received_chunks_ratio", 0.0},
                        {"received_data_points", 0},
                        {"expected_data_points", expected},
                        {"status", m.ended ? "closed" : "open"}};
  j["created_at"] = m.created_at;
  j["updated_at"] = m.created_at;
  j["processed_ratio"] = 0.0;
  j["ended"] = m.ended;
  j["status"] = StatusText(m);
  j["received_data_points"] = 0;
  return j;
}

Json UserJson(const std::string& name, const std::string& at) {
  return Json{{"uuid", kUserUuid},
              {"name", name},
              {"nickname", name},
              {"disabled", false},
              {"description", ""},
              {"is_super", false},
              {"emails", Json::array()},
              {"last_sign_in_at", at},
              {"roles", Json::array()},
              {"password",
               Json{{"attempt_count", 0},
                    {"is_temporary", false},
                    {"last_attempt_at", at},
                    {"created_at", at},
                    {"updated_at", at}}},
              {"created_at", at},
              {"updated_at", at}};
}

Json EdgeJson(const std::string& name, const std::string& at) {
  return Json{{"uuid", kUserUuid}, {"name", name},     {"nickname", name},
              {"description", ""}, {"created_at", at}, {"updated_at", at}};
}

// Path segments after the leading slash, each percent-decoded; nullopt for
// a malformed escape.
std::optional<std::vector<std::string>> Segments(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty() || path.front() != '/') return std::nullopt;
  path.remove_prefix(1);
  while (true) {
    size_t slash = path.find('/');
    auto decoded = PercentDecode(path.substr(0, slash), false);
    if (!decoded) return std::nullopt;
    out.push_back(std::move(*decoded));
    // The last piece is stored before the loop ends, so a trailing slash adds an empty segment.
    // "/api/" therefore has two segments and does not match a one-segment pattern.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Whether `segments` has the shape of `pattern`, where "*" takes any segment.
bool Matches(const std::vector<std::string>& segments, std::initializer_list<std::string_view> pattern) {
  if (segments.size() != pattern.size()) return false;
  size_t i = 0;
  for (std::string_view p : pattern) {
    if (p != "*" && segments[i] != p) return false;
    ++i;
  }
  return true;
}

}  // namespace

// Null when the measurement has no such sequence. The pointer leads into the sequences vector and
// is valid only until that vector changes.
const FakeSequence* FakeMeasurement::Sequence(std::string_view sequence_uuid) const {
  for (const auto& s : sequences) {
    if (s.uuid == sequence_uuid) return &s;
  }
  return nullptr;
}

namespace {

// The chunks of a stream upload's body and their sequence numbers, or why
// the body is refused.
struct StreamChunks {
  // The two vectors run in parallel: numbers[i] is the sequence number of frames[i].
  std::vector<std::string> frames;
  std::vector<uint32_t> numbers;
};
// Unzips the body, cuts it into frames and reads the number of each one. The first failure refuses
// the body as a whole, so no chunk of a partly broken stream is stored. It uses nothing but its
// argument and can run without the mutex.
std::expected<StreamChunks, std::string> DecodeStream(std::string_view body) {
  auto content = GunzipSingleMember(body);
  if (!content) return std::unexpected(content.error());
  auto frames = SplitLengthPrefixedFrames(*content);
  if (!frames) return std::unexpected(frames.error());
  StreamChunks out{std::move(*frames), {}};
  for (const std::string& f : out.frames) {
    auto n = ChunkSequenceNumber(f);
    if (!n) return std::unexpected(n.error());
    out.numbers.push_back(*n);
  }
  return out;
}

}  // namespace

// Starts the worker threads only in deferred mode; otherwise StreamUpload decodes in the request
// itself. The threads start in the body, once the members they use have been initialised.
FakeCorvaneApi::FakeCorvaneApi(std::string version, std::string user_name, bool keep_chunk_blobs,
                               bool defer_stream_checks)
    : keep_chunk_blobs_(keep_chunk_blobs),
      defer_stream_checks_(defer_stream_checks),
      version_(std::move(version)),
      user_name_(std::move(user_name)) {
  if (defer_stream_checks_) {
    // hardware_concurrency may return 0 when unknown, hence the lower bound of 1. Six hardware
    // threads give 3 workers, sixteen give 4.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    for (unsigned i = 0; i < workers; ++i) {
      checkers_.emplace_back([this](std::stop_token stop) { CheckDeferred(stop); });
    }
  }
}

FakeCorvaneApi::~FakeCorvaneApi() {
  // Bodies already accepted are checked before the workers are asked to stop.
  FinishChecks();
  for (auto& t : checkers_) t.request_stop();
  checks_changed_.notify_all();
  // Destroying the threads joins them, here while the queue and the mutex they use still exist.
  checkers_.clear();
}

// Blocks until no body is queued and none is being decoded. An empty queue is not enough, since a
// worker may have taken the last body without having stored its chunks yet. Returns at once when
// nothing was deferred.
void FakeCorvaneApi::FinishChecks() {
  std::unique_lock lock(mu_);
  checks_changed_.wait(lock, [this] { return deferred_.empty() && checking_ == 0; });
}

size_t FakeCorvaneApi::RefusedBodies() const {
  std::lock_guard lock(mu_);
  return refused_;
}

std::string FakeCorvaneApi::FirstRefusal() const {
  std::lock_guard lock(mu_);
  return first_refusal_;
}

// The loop of one worker: take a body, decode it without the mutex, then store its chunks or count
// a refusal. With several workers, bodies may finish in another order than they were sent, so
// chunks of one sequence can be stored out of order across bodies.
void FakeCorvaneApi::CheckDeferred(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (true) {
    checks_changed_.wait(lock, [&] { return !deferred_.empty() || stop.stop_requested(); });
    // Reached with an empty queue only after a stop request. If bodies are still waiting at that
    // point, the worker goes on with them first.
    if (deferred_.empty()) return;
    DeferredCheck job = std::move(deferred_.front());
    deferred_.pop_front();
    // Raised under the same lock that covers the pop, so FinishChecks cannot see an empty queue
    // and a zero count while this body is in flight.
    ++checking_;
    // Uploads waiting for room, idle workers and FinishChecks share this condition variable.
    // Waking a single waiter could pick one whose condition still does not hold.
    checks_changed_.notify_all();  // room for the next body
    lock.unlock();
    auto decoded = DecodeStream(job.body);
    lock.lock();
    // The measurement is looked up anew, because it may have been trashed or removed since the
    // upload was accepted.
    FakeMeasurement* m = decoded ? Live(job.project, job.measurement) : nullptr;
    if (m != nullptr) {
      FakeSequence& s = SequenceOf(*m, job.sequence);
      for (size_t i = 0; i < decoded->frames.size(); ++i) TakeChunk(s, std::move(decoded->frames[i]), decoded->numbers[i]);
    } else {
      // The counter is read before it rises, so only the first refusal stores its reason. The
      // client already has its 202; these two members are the only trace of the refusal.
      if (refused_++ == 0) first_refusal_ = decoded ? "measurement gone before its chunks were checked" : decoded.error();
    }
    --checking_;
    checks_changed_.notify_all();
  }
}

void FakeCorvaneApi::SetVersion(std::string version) {
  std::lock_guard lock(mu_);
  version_ = std::move(version);
}

void FakeCorvaneApi::SetRequiredToken(std::optional<std::string> token) {
  std::lock_guard lock(mu_);
  required_token_ = std::move(token);
}

// Splits the path before taking the mutex, then holds it through the handler. The lock is passed
// on so that the upload handlers can release it while they decode or wait.
HttpReply FakeCorvaneApi::Handle(const HttpRequest& request) {
  auto segments = Segments(request.path);
  if (!segments) return ErrorReply(400, "malformed percent-encoding in the path");
  std::unique_lock lock(mu_);
  bool version_inquiry = request.method == "GET" && Matches(*segments, {"api", "v1", "version"});
  // The version route works without a token. A request with no token header also fails the
  // comparison and gets a 401.
  if (required_token_ && !version_inquiry && request.Header("X-Corvane-Token") != *required_token_) {
    return ErrorReply(401, "invalid or missing token");
  }
  return Dispatch(request, *segments, lock);
}

// Tests the fixed shapes first and the shapes with a measurement UUID after them; "stream_upload"
// would otherwise be taken for a malformed UUID. A known path with the wrong method gives 405, an
// unknown one 404. The references into seg stay good while a handler has the lock released,
// because Handle owns the vector.
HttpReply FakeCorvaneApi::Dispatch(const HttpRequest& request, const std::vector<std::string>& seg,
                                   std::unique_lock<std::mutex>& lock) {
  const std::string& method = request.method;
  auto only = [&](std::string_view allowed, auto&& handler) -> HttpReply {
    if (method != allowed) return ErrorReply(405, "method not allowed");
    return handler();
  };
  auto project_ok = [&] { return IsUuid(seg[3]); };

  if (Matches(seg, {"api", "v1", "version"})) {
    return only("GET", [&] { return JsonReply(200, Json{{"version", version_}}); });
  }
  if (Matches(seg, {"api", "auth", "users", "me"})) {
    return only("GET", [&] { return JsonReply(200, UserJson(user_name_, NowText())); });
  }
  if (Matches(seg, {"api", "auth", "edges", "me"})) {
    return only("GET", [&] { return JsonReply(200, EdgeJson(user_name_, NowText())); });
  }
  // The size check comes first, since the conditions after it and project_ok index into seg.
  if (seg.size() < 5 || seg[0] != "api" || seg[1] != "v1" || seg[2] != "projects") {
    return NotFound("route");
  }
  if (!project_ok()) return ErrorReply(400, "invalid project UUID");
  const std::string& project = seg[3];

  if (Matches(seg, {"api", "v1", "projects", "*", "trashed_measurements"})) {
    return only("GET", [&] { return ListTrashed(request, project); });
  }
  if (Matches(seg, {"api", "v1", "projects", "*", "measurements", "sequences", "chunks"})) {
    return only("POST", [&] { return UploadChunks(request, project, lock); });
  }
  if (Matches(seg, {"api", "v1", "projects", "*", "measurements", "stream_upload"})) {
    return only("POST", [&] { return StreamUpload(request, project, lock); });
  }
  if (seg.size() < 6 || seg[4] != "measurements") return NotFound("route");
  const std::string& uuid = seg[5];
  // Runs before the rest of the path is looked at, so a malformed UUID gives 400 even under an
  // unknown route.
  if (!IsUuid(uuid)) return ErrorReply(400, "invalid measurement UUID");

  if (seg.size() == 6) {
    if (method == "POST") return CreateMeasurement(request, project, uuid);
    if (method == "GET") return GetMeasurement(project, uuid);
    if (method == "PUT") return UpdateMeasurement(request, project, uuid);
    return ErrorReply(405, "method not allowed");
  }
  if (seg.size() == 7 && seg[6] == "end") return only("PUT", [&] { return EndMeasurement(project, uuid); });
  if (seg.size() == 7 && seg[6] == "complete") return only("PUT", [&] { return CompleteMeasurement(project, uuid); });
  if (seg.size() == 7 && seg[6] == "basetimes") {
    return only("POST", [&] { return CreateBaseTime(request, project, uuid); });
  }
  if (seg.size() == 7 && seg[6] == "sequences") return only("GET", [&] { return ListSequences(project, uuid); });
  if (seg.size() == 8 && seg[6] == "sequences") {
    if (!IsUuid(seg[7])) return ErrorReply(400, "invalid sequence UUID");
    return only("PUT", [&] { return ReplaceSequence(request, project, uuid, seg[7]); });
  }
  return NotFound("route");
}

// Finds a measurement a client may see: one of another project or in the trash counts as missing.
// Call it with mu_ held, and look the measurement up again after the lock was released, since it
// may be gone by then.
FakeMeasurement* FakeCorvaneApi::Live(const std::string& project, const std::string& uuid) {
  auto it = measurements_.find(uuid);
  if (it == measurements_.end() || it->second.project_uuid != project || it->second.trashed) return nullptr;
  return &it->second;
}

// Creates the sequence when it is new, so chunks may arrive before it is registered. Adding one
// can move the others in memory, so don't keep the reference across another call.
FakeSequence& FakeCorvaneApi::SequenceOf(FakeMeasurement& m, const std::string& sequence_uuid) {
  for (auto& s : m.sequences) {
    if (s.uuid == sequence_uuid) return s;
  }
  m.sequences.push_back(FakeSequence{.uuid = sequence_uuid});
  return m.sequences.back();
}

void FakeCorvaneApi::TakeChunk(FakeSequence& s, std::string blob, uint32_t sequence_number) {
  // The size is read before the blob may be moved away on the next line. Bytes and count are kept
  // even when the blobs are not, which lets large uploads be measured without storing them.
  s.chunk_bytes += static_cast<int64_t>(blob.size());
  if (keep_chunk_blobs_) s.chunks.push_back(std::move(blob));
  ++s.chunk_count;
  s.sequence_numbers.insert(sequence_number);
}

// Validates the whole body first, then checks for a conflict, and changes state only after both.
HttpReply FakeCorvaneApi::CreateMeasurement(const HttpRequest& request, const std::string& project,
                                            const std::string& uuid) {
  BodyReader body(request, {"name", "description", "basetime", "basetime_type", "basetime_priority",
                            "basetime_name", "basetime_elapsed_time", "edge_uuid", "protected"});
  auto name = body.Text("name", false);
  auto description = body.Text("description", false);
  auto basetime = body.Time("basetime", true);
  auto type = body.BaseTimeType("basetime_type", true);
  auto priority = body.Integer("basetime_priority", false, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
  auto basetime_name = body.Text("basetime_name", false);
  auto elapsed = body.Integer("basetime_elapsed_time", false);
  auto edge = body.Text("edge_uuid", true);
  auto is_protected = body.Boolean("protected", true);
  // Past this line the required members are known to be set, so they can be dereferenced.
  if (auto err = body.Error()) return *err;
  if (!IsUuid(*edge)) return ErrorReply(400, "member 'edge_uuid' is not a UUID");

  if (auto it = measurements_.find(uuid); it != measurements_.end()) {
    // A trashed measurement of the same project answers 404, while a live one, or one held by
    // another project, answers 409.
    if (it->second.trashed && it->second.project_uuid == project) return NotFound("measurement");
    return ErrorReply(409, "measurement already exists");
  }
  FakeMeasurement m;
  m.project_uuid = project;
  m.uuid = uuid;
  m.edge_uuid = *edge;
  m.name = name.value_or("");
  m.description = description.value_or("");
  m.basetime = *basetime;
  m.basetime_type = *type;
  m.basetime_priority = priority.transform([](int64_t p) { return static_cast<int32_t>(p); });
  m.basetime_name = basetime_name;
  m.is_protected = *is_protected;
  m.created_at = NowText();
  // The creation's base time is the measurement's first base time entry.
  m.base_times.push_back(FakeBaseTime{.id = next_base_time_id_++,
                                      .type = *type,
                                      .basetime = *basetime,
                                      .priority = m.basetime_priority.value_or(0),
                                      .name = basetime_name.value_or(""),
                                      .elapsed_time = elapsed.value_or(0)});
  // Built before the move below, which leaves m without usable content. The uuid goes into both
  // order_ and the map; the listing methods rely on finding each entry of order_ there.
  Json reply = MeasurementJson(m);
  order_.push_back(uuid);
  measurements_.emplace(uuid, std::move(m));
  return JsonReply(201, reply);
}

HttpReply FakeCorvaneApi::GetMeasurement(const std::string& project, const std::string& uuid) {
  FakeMeasurement* m = Live(project, uuid);
  if (m == nullptr) return NotFound("measurement");
  return JsonReply(200, MeasurementJson(*m));
}

// Changes only the members that were sent; an absent or null one keeps its old value. A new type
// is set on the measurement alone, not on its base time entries.
HttpReply FakeCorvaneApi::UpdateMeasurement(const HttpRequest& request, const std::string& project,
                                            const std::string& uuid) {
  BodyReader body(request, {"name", "description", "basetime_type"});
  auto name = body.Text("name", false);
  auto description = body.Text("description", false);
  auto type = body.BaseTimeType("basetime_type", false);
  if (auto err = body.Error()) return *err;
  FakeMeasurement* m = Live(project, uuid);
  if (m == nullptr) return NotFound("measurement");
  if (name) m->name = *name;
  if (description) m->description = *description;
  if (type) m->basetime_type = *type;
  return {204, "", ""};
}

HttpReply FakeCorvaneApi::EndMeasurement(const std::string& project, const std::string& uuid) {
  FakeMeasurement* m = Live(project, uuid);
  if (m == nullptr) return NotFound("measurement");
  // Only sets a flag, so repeating the call succeeds again. Uploads don't consult it: chunks are
  // still taken after the end.
  m->ended = true;
  return JsonReply(200, Json{{"status", "ended"}});
}

HttpReply FakeCorvaneApi::CompleteMeasurement(const std::string& project, const std::string& uuid) {
  FakeMeasurement* m = Live(project, uuid);
  if (m == nullptr) return NotFound("measurement");
  m->completed = true;
  return JsonReply(200, MeasurementJson(*m));
}

// The body is checked before the measurement is looked up, so a bad body gives 400 even for an
// unknown measurement.
HttpReply FakeCorvaneApi::CreateBaseTime(const HttpRequest& request, const std::string& project,
                                         const std::string& uuid) {
  BodyReader body(request, {"basetime", "priority", "name", "elapsed_time"});
  auto basetime = body.Time("basetime", true);
  auto priority = body.Integer("priority", true, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
  auto name = body.Text("name", true);
  auto elapsed = body.Integer("elapsed_time", true);
  if (auto err = body.Error()) return *err;
  FakeMeasurement* m = Live(project, uuid);
  if (m == nullptr) return NotFound("measurement");
  // One base time per source: the priority names the source.
  for (const auto& b : m->base_times) {
    if (b.priority == *priority) return ErrorReply(409, "base time already exists");
  }
  m->base_times.push_back(FakeBaseTime{.id = next_base_time_id_++,
                                       .type = TypeOfPriority(*priority),
                                       .basetime = *basetime,
                                       .priority = static_cast<int32_t>(*priority),
                                       .name = *name,
                                       .elapsed_time = *elapsed});
  return JsonReply(201, BaseTimeJson(m->base_times.back(), NowText()));
}

HttpReply FakeCorvaneApi::ListSequences(const std::string& project, const std::string& uuid) {
  FakeMeasurement* m = Live(project, uuid);
  if (m == nullptr) return NotFound("measurement");
  Json items = Json::array();
  for (const auto& s : m->sequences) items.push_back(SequenceJson(s, m->created_at));
  return JsonReply(200, Json{{"items", items}, {"page", Json{{"total_count", m->sequences.size()}}}});
}

// Registers a sequence or updates it, creating it when needed. Members left out keep their earlier
// values, and registrations counts each successful call, even one with an empty object.
HttpReply FakeCorvaneApi::ReplaceSequence(const HttpRequest& request, const std::string& project,
                                          const std::string& uuid, const std::string& sequence) {
  BodyReader body(request, {"expected_data_points", "final_sequence_number"});
  auto expected = body.Integer("expected_data_points", false);
  auto final_number = body.Integer("final_sequence_number", false);
  if (auto err = body.Error()) return *err;
  FakeMeasurement* m = Live(project, uuid);
  if (m == nullptr) return NotFound("measurement");
  FakeSequence& s = SequenceOf(*m, sequence);
  if (expected) s.expected_data_points = *expected;
  if (final_number) s.final_sequence_number = *final_number;
  ++s.registrations;
  return JsonReply(200, SequenceJson(s, m->created_at));
}

HttpReply FakeCorvaneApi::ListTrashed(const HttpRequest& request, const std::string& project) {
  // An absent parameter reads as 0, a malformed one as nullopt. Nine digits at most keep stoll
  // from overflowing and let the page product further down fit in 64 bits.
  auto number = [&](const char* name) -> std::optional<int64_t> {
    auto values = request.QueryValues(name);
    if (values.empty()) return 0;
    static const RE2 re("[0-9]{1,9}");
    if (!RE2::FullMatch(values.front(), re)) return std::nullopt;
    return std::stoll(values.front());
  };
  auto limit = number("limit");
  auto page = number("page");
  if (!limit || !page) return ErrorReply(400, "limit and page must be non-negative integers");
  std::vector<std::string> wanted = request.QueryValues("uuid");
  for (const auto& w : wanted) {
    if (!IsUuid(w)) return ErrorReply(400, "invalid uuid parameter");
  }
  std::vector<const FakeMeasurement*> found;
  // Walks order_ and not the map, so pages follow the order in which measurements were added. The
  // find needs no check as long as both containers hold the same UUIDs.
  for (const auto& uuid : order_) {
    const FakeMeasurement& m = measurements_.find(uuid)->second;
    if (!m.trashed || m.project_uuid != project) continue;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), uuid) == wanted.end()) continue;
    found.push_back(&m);
  }
  // A limit of 0 means no limit; pages count from 1.
  size_t first = 0;
  size_t count = found.size();
  if (*limit > 0) {
    // Page 0 is treated as page 1. With 25 found, limit 10 and page 3, first is 20 and count is 5;
    // page 4 clamps first to 25 and gives an empty page. total_count stays 25 either way.
    first = std::min(found.size(), static_cast<size_t>(std::max<int64_t>(*page, 1) - 1) * static_cast<size_t>(*limit));
    count = std::min(found.size() - first, static_cast<size_t>(*limit));
  }
  Json items = Json::array();
  for (size_t i = first; i < first + count; ++i) items.push_back(MeasurementJson(*found[i]));
  return JsonReply(200, Json{{"items", items}, {"total_count", found.size()}});
}

// Takes a batch for one sequence, whose UUIDs stand in the body, so the measurement can be looked
// up only after decoding.
HttpReply FakeCorvaneApi::UploadChunks(const HttpRequest& request, const std::string& project,
                                       std::unique_lock<std::mutex>& lock) {
  if (MediaType(request) != "application/vnd.zemt.v2.protobuf") {
    return ErrorReply(415, "Content-Type must be application/vnd.zemt.v2.protobuf");
  }
  // Decoding touches nothing shared: concurrent uploads decode in parallel.
  lock.unlock();
  auto batch = DecodeStoreDataChunks(request.body);
  std::vector<uint32_t> numbers;
  if (batch) {
    for (const auto& blob : batch->chunks) numbers.push_back(*ChunkSequenceNumber(blob));
  }
  lock.lock();
  if (!batch) return ErrorReply(400, batch.error());
  if (!IsUuid(batch->measurement_uuid)) return ErrorReply(400, "meas_uuid is not a UUID");
  if (!IsUuid(batch->sequence_uuid)) return ErrorReply(400, "sequence_uuid is not a UUID");
  // Looked up after the lock is taken back, so a change made by another thread during decoding is
  // seen.
  FakeMeasurement* m = Live(project, batch->measurement_uuid);
  if (m == nullptr) return NotFound("measurement");
  FakeSequence& s = SequenceOf(*m, batch->sequence_uuid);
  // Chunks already on the server are not taken again; the others are.
  bool duplicate = false;
  for (size_t i = 0; i < batch->chunks.size(); ++i) {
    // Because TakeChunk records each number at once, a repeat within the batch counts as well: 1,
    // 2, 2 on an empty sequence stores two chunks and still answers 409.
    if (s.sequence_numbers.contains(numbers[i])) {
      duplicate = true;
      continue;
    }
    TakeChunk(s, std::move(batch->chunks[i]), numbers[i]);
  }
  if (duplicate) return ErrorReply(409, "chunks already exist");
  return {201, "", ""};
}

// Takes a gzip stream whose measurement and sequence are named in headers, so both can be checked
// before the body is decoded.
HttpReply FakeCorvaneApi::StreamUpload(const HttpRequest& request, const std::string& project,
                                       std::unique_lock<std::mutex>& lock) {
  if (MediaType(request) != "application/vnd.corvane.pbstream-gz") {
    return ErrorReply(415, "Content-Type must be application/vnd.corvane.pbstream-gz");
  }
  auto meas = request.Header("X-Meas-UUID");
  auto seq = request.Header("X-Sequence-UUID");
  if (!meas || !IsUuid(*meas)) return ErrorReply(400, "X-Meas-UUID is missing or not a UUID");
  if (!seq || !IsUuid(*seq)) return ErrorReply(400, "X-Sequence-UUID is missing or not a UUID");
  if (defer_stream_checks_) {
    // Lets the client learn of an unknown measurement at once, while a bad body is reported only
    // through RefusedBodies and FirstRefusal.
    if (Live(project, *meas) == nullptr) return NotFound("measurement");
    // Bounds the memory held by waiting bodies. The wait releases mu_, so workers can empty the
    // queue and other requests go on meanwhile.
    checks_changed_.wait(lock, [this] { return deferred_.size() < kMaxDeferred; });
    deferred_.push_back(DeferredCheck{project, *meas, *seq, request.body});
    checks_changed_.notify_all();
    return {202, "", ""};
  }
  // Decoding touches nothing shared: concurrent uploads decode in parallel.
  lock.unlock();
  auto decoded = DecodeStream(request.body);
  lock.lock();
  if (!decoded) return ErrorReply(400, decoded.error());
  FakeMeasurement* m = Live(project, *meas);
  if (m == nullptr) return NotFound("measurement");
  FakeSequence& s = SequenceOf(*m, *seq);
  // The stream form takes every chunk it is sent, repeated ones included.
  for (size_t i = 0; i < decoded->frames.size(); ++i) TakeChunk(s, std::move(decoded->frames[i]), decoded->numbers[i]);
  return {202, "", ""};
}

// Puts a measurement in place without the checks of the HTTP route. A creation time and base time
// ids are filled in where they are unset, an id of 0 meaning unset.
void FakeCorvaneApi::PutMeasurement(FakeMeasurement measurement) {
  std::lock_guard lock(mu_);
  if (measurement.created_at.empty()) measurement.created_at = NowText();
  for (auto& b : measurement.base_times) {
    if (b.id == 0) b.id = next_base_time_id_++;
  }
  // Copied first, because the measurement is moved into the map. Replacing an existing one keeps
  // its place in order_.
  std::string uuid = measurement.uuid;
  if (measurements_.contains(uuid)) {
    measurements_[uuid] = std::move(measurement);
  } else {
    order_.push_back(uuid);
    measurements_.emplace(uuid, std::move(measurement));
  }
}

// Hides the measurement from the live routes and makes it appear in the trash listing; its data
// stays readable through Measurement. Returns false for an unknown UUID.
bool FakeCorvaneApi::TrashMeasurement(std::string_view uuid) {
  std::lock_guard lock(mu_);
  auto it = measurements_.find(uuid);
  if (it == measurements_.end()) return false;
  it->second.trashed = true;
  return true;
}

bool FakeCorvaneApi::RemoveMeasurement(std::string_view uuid) {
  std::lock_guard lock(mu_);
  auto it = measurements_.find(uuid);
  if (it == measurements_.end()) return false;
  measurements_.erase(it);
  // Must go together with the erase from the map: a UUID left in order_ would make the listings
  // dereference a failed find.
  std::erase(order_, std::string(uuid));
  return true;
}

// Returns a copy, so the caller can inspect it without the lock while requests go on. Trashed
// measurements are included.
std::optional<FakeMeasurement> FakeCorvaneApi::Measurement(std::string_view uuid) const {
  std::lock_guard lock(mu_);
  auto it = measurements_.find(uuid);
  if (it == measurements_.end()) return std::nullopt;
  return it->second;
}

std::vector<FakeMeasurement> FakeCorvaneApi::Measurements() const {
  std::lock_guard lock(mu_);
  std::vector<FakeMeasurement> out;
  for (const auto& uuid : order_) out.push_back(measurements_.find(uuid)->second);
  return out;
}

// Empty for an unknown measurement or sequence, and also when the object was made without
// keep_chunk_blobs; chunk_count tells then whether chunks arrived.
std::vector<std::string> FakeCorvaneApi::ReceivedChunks(std::string_view measurement_uuid,
                                                        std::string_view sequence_uuid) const {
  std::lock_guard lock(mu_);
  auto it = measurements_.find(measurement_uuid);
  if (it == measurements_.end()) return {};
  const FakeSequence* s = it->second.Sequence(sequence_uuid);
  return s == nullptr ? std::vector<std::string>{} : s->chunks;
}

}  // namespace vantrel::test
