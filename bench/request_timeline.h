// The time of one run of the command as the server saw it, cut into its
// databases and each database's time into its parts, from nothing but the
// requests' operations and their arrival and reply times: what a user's
// run spends, whatever the engine does inside.
//
// A database begins with its version inquiries, which come before the one
// identity request of its client; it lasts until the next database's first
// request, or until the process ends. Within it, each moment is either in a request (the
// union of its requests' in-flight intervals) or in a gap, and a gap takes
// the name of what ends it:
//   - before a sequence listing: the engine's random wait below 3 s before
//     it asks which sequences the server has finalised, on every pass;
//   - before a version inquiry after the database's opening: the pause
//     between two of the engine's cycles (3 s; 200 ms after a failed
//     listing), since every cycle's pool of new clients asks for the
//     version first;
//   - after the database's last request: the driver noticing the idle flag
//     at its next 3 s tick, the store's close and the next store's open;
//   - anything else: the rest (reading, compressing and deleting batches
//     between their requests, store work, hand-overs between stages).
//
//   std::vector<DatabaseSplit> dbs = SplitByDatabase(requests, process_end);
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

namespace vantrel::bench {

using SteadyClock = std::chrono::steady_clock;

// What a request asked of the server, by method and path.
enum class Operation {
  kVersion,
  kIdentity,
  kCreateMeasurement,
  kBaseTime,
  kGetMeasurement,
  kReplaceMeasurement,
  kEndMeasurement,
  kSequenceListing,
  kSequenceRegistration,
  kStreamUpload,
  kChunkUpload,
  kCompleteMeasurement,
  kTrashedListing,
  kOther,
};

Operation OperationOf(std::string_view method, std::string_view path);
std::string_view OperationName(Operation op);

struct TimedRequest {
  Operation op = Operation::kOther;
  SteadyClock::time_point started{};  // it began to arrive
  SteadyClock::time_point ended{};    // answered or dropped
};

// One database's time, in seconds; the parts add up to `total`.
struct DatabaseSplit {
  double total = 0;
  double requests = 0;
  double listing_waits = 0;
  size_t listings = 0;  // sequence listings, whether a gap came before them or not
  double cycle_pauses = 0;
  size_t pauses = 0;  // cycles after the first
  double after_last = 0;
  double rest = 0;
  std::map<Operation, size_t> operations;

  DatabaseSplit& operator+=(const DatabaseSplit& other);  // sums of every part and count
};

// The databases in the order the server saw them. `end` is when the
// process ended; requests may come in any order.
std::vector<DatabaseSplit> SplitByDatabase(std::vector<TimedRequest> requests, SteadyClock::time_point end);

}  // namespace vantrel::bench
