/*
 * Orders a run's requests by start, cuts them into databases and divides each database's time into
 * requests and kinds of waiting. SplitByDatabase leads: DatabaseStarts finds the cuts from the
 * version and identity requests, then SplitOne walks each range once with a mark of the time
 * already accounted for. OperationOf has to label the requests beforehand, because both steps go
 * by the labels. The walk relies on the order by start.
 */
#include "bench/request_timeline.h"

#include <algorithm>
#include <string>

namespace vantrel::bench {

namespace {

// Skips empty segments, so "/api//v1/" gives "api" and "v1". The views point into `path` and are
// valid only as long as its text.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < path.size()) {
    const size_t next = std::min(path.find('/', at), path.size());
    if (next > at) out.push_back(path.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Where each database begins. Every database's client sends one identity
// request, after its version inquiry; its engine's pool sends a version
// inquiry of its own at the same time and may begin its work before the
// identity request arrives. So a database begins at the version
// inquiries that come last before its identity request, and the first one
// at the first request.
std::vector<size_t> DatabaseStarts(const std::vector<TimedRequest>& rs) {
  std::vector<size_t> starts;
  if (rs.empty()) return starts;
  starts.push_back(0);
  bool first = true;
  for (size_t i = 0; i < rs.size(); ++i) {
    if (rs[i].op != Operation::kIdentity) continue;
    // The first identity request belongs to the database that begins at index 0, so it makes no
    // cut.
    if (first) {
      first = false;
      continue;
    }
    size_t start = i;
    size_t k = i;
    while (k > starts.back() && rs[k - 1].op != Operation::kVersion) --k;
    // From there it takes the whole run of version inquiries, 5 and 4 in that example, so the
    // second database starts at 4. If none lies after the last start, the identity request itself
    // is the start.
    if (k > starts.back()) {
      for (start = k - 1; start > starts.back() && rs[start - 1].op == Operation::kVersion;) --start;
    }
    // An identity request that leads back to the current start cuts nothing, which keeps the
    // starts strictly increasing.
    if (start > starts.back()) starts.push_back(start);
  }
  return starts;
}

// The split of the requests [first, last), whose database lasts until `until`.
DatabaseSplit SplitOne(const std::vector<TimedRequest>& rs, size_t first, size_t last, SteadyClock::time_point until) {
  DatabaseSplit d;
  d.total = Seconds(until - rs[first].started);
  // Time up to this mark is already accounted for. Requests at 0-2, 1-3 and 5-6 s with `until` at
  // 7 s give 4 s in requests, a gap of 2 s and 1 s after the last.
  SteadyClock::time_point busy_until = rs[first].started;
  bool opened = false;  // a request other than the opening inquiries was seen
  for (size_t i = first; i < last; ++i) {
    const TimedRequest& r = rs[i];
    ++d.operations[r.op];
    if (r.op == Operation::kSequenceListing) ++d.listings;
    // Every cycle opens a pool of new clients, which asks for the version
    // first: such an inquiry after the opening is a new cycle's.
    const bool new_cycle = opened && r.op == Operation::kVersion;
    if (new_cycle) ++d.pauses;
    // Stays true once set, so each later version inquiry counts as a new cycle.
    opened = opened || (r.op != Operation::kVersion && r.op != Operation::kIdentity);
    if (r.started > busy_until) {
      // A gap is charged to the request that ends it: a new cycle's inquiry, a sequence listing or
      // anything else.
      const double gap = Seconds(r.started - busy_until);
      (new_cycle ? d.cycle_pauses : r.op == Operation::kSequenceListing ? d.listing_waits : d.rest) += gap;
      busy_until = r.started;
    }
    // A request that ends within time already covered adds nothing, so parallel requests are not
    // counted twice.
    if (r.ended > busy_until) {
      d.requests += Seconds(r.ended - busy_until);
      busy_until = r.ended;
    }
  }
  // Requests can still be in flight when the next database starts. The time after the last is then
  // 0, not negative, and the parts can add up to more than the total.
  d.after_last = until > busy_until ? Seconds(until - busy_until) : 0;
  return d;
}

}  // namespace

// Compares whole segments, where "*" takes any single one, such as the project's. Paths of an
// unknown shape become kOther.
Operation OperationOf(std::string_view method, std::string_view path) {
  const std::vector<std::string_view> s = Segments(path);
  auto is = [&](std::initializer_list<std::string_view> want) {
    return s.size() == want.size() &&
           std::equal(want.begin(), want.end(), s.begin(),
                      [](std::string_view w, std::string_view g) { return w == "*" || w == g; });
  };
  if (is({"api", "v1", "version"})) return Operation::kVersion;
  if (is({"api", "auth", "users", "me"}) || is({"api", "auth", "edges", "me"})) return Operation::kIdentity;
  if (s.size() < 5 || s[0] != "api" || s[1] != "v1" || s[2] != "projects") return Operation::kOther;
  if (s.size() == 5 && s[4] == "trashed_measurements") return Operation::kTrashedListing;
  if (s.size() < 6 || s[4] != "measurements") return Operation::kOther;
  // Has to come before the six-segment case below, which would take a POST to this path for a
  // creation.
  if (is({"api", "v1", "projects", "*", "measurements", "stream_upload"})) return Operation::kStreamUpload;
  if (is({"api", "v1", "projects", "*", "measurements", "sequences", "chunks"})) return Operation::kChunkUpload;
  if (s.size() == 6) {
    if (method == "POST") return Operation::kCreateMeasurement;
    if (method == "GET") return Operation::kGetMeasurement;
    if (method == "PUT") return Operation::kReplaceMeasurement;
    return Operation::kOther;
  }
  if (s.size() == 7 && s[6] == "end") return Operation::kEndMeasurement;
  if (s.size() == 7 && s[6] == "complete") return Operation::kCompleteMeasurement;
  if (s.size() == 7 && s[6] == "basetimes") return Operation::kBaseTime;
  if (s.size() == 7 && s[6] == "sequences" && method == "GET") return Operation::kSequenceListing;
  if (s.size() == 8 && s[6] == "sequences" && method == "PUT") return Operation::kSequenceRegistration;
  return Operation::kOther;
}

// The switch has no default label, so a compiler can warn when a new operation lacks a name.
std::string_view OperationName(Operation op) {
  switch (op) {
    case Operation::kVersion:
      return "version";
    case Operation::kIdentity:
      return "identity";
    case Operation::kCreateMeasurement:
      return "creation";
    case Operation::kBaseTime:
      return "base time";
    case Operation::kGetMeasurement:
      return "measurement fetch";
    case Operation::kReplaceMeasurement:
      return "name and description";
    case Operation::kEndMeasurement:
      return "end";
    case Operation::kSequenceListing:
      return "sequence listing";
    case Operation::kSequenceRegistration:
      return "sequence registration";
    case Operation::kStreamUpload:
      return "stream upload";
    case Operation::kChunkUpload:
      return "chunk upload";
    case Operation::kCompleteMeasurement:
      return "completion";
    case Operation::kTrashedListing:
      return "trash listing";
    case Operation::kOther:
      break;
  }
  return "other";
}

DatabaseSplit& DatabaseSplit::operator+=(const DatabaseSplit& other) {
  total += other.total;
  requests += other.requests;
  listing_waits += other.listing_waits;
  listings += other.listings;
  cycle_pauses += other.cycle_pauses;
  pauses += other.pauses;
  after_last += other.after_last;
  rest += other.rest;
  // Adds the counts by operation; one not yet present here starts from 0.
  for (const auto& [op, n] : other.operations) operations[op] += n;
  return *this;
}

std::vector<DatabaseSplit> SplitByDatabase(std::vector<TimedRequest> requests, SteadyClock::time_point end) {
  // The requests come in the order of their reports, not of their starts. The stable sort keeps
  // equal starts in that order.
  std::stable_sort(requests.begin(), requests.end(),
                   [](const TimedRequest& a, const TimedRequest& b) { return a.started < b.started; });
  const std::vector<size_t> starts = DatabaseStarts(requests);
  std::vector<DatabaseSplit> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t last = k + 1 < starts.size() ? starts[k + 1] : requests.size();
    // A database lasts until the next one's first request, so the totals cover the time from the
    // first request to `end` without gap or overlap. Starts 0 and 4 of 7 requests give the ranges
    // [0, 4) and [4, 7).
    const SteadyClock::time_point until = k + 1 < starts.size() ? requests[last].started : end;
    out.push_back(SplitOne(requests, starts[k], last, until));
  }
  return out;
}

}  // namespace vantrel::bench
