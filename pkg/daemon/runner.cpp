/*
 * Starts a thread with its own context for each runnable, then blocks until the cancel signal is
 * raised. After that it cancels and joins the threads one at a time in reverse order and returns
 * the errors they left.
 */
#include "pkg/daemon/runner.h"

#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "pkg/log/log.h"

namespace vantrel::daemon {

namespace {

// The current time in UTC in its default text form,
// "2006-01-02 15:04:05.999999999 +0000 UTC" (trailing zeros of the fraction
// dropped, no fraction when it is zero).
std::string NowUtcText() {
  auto now = std::chrono::system_clock::now();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1'000'000'000);
  long frac = static_cast<long>(ns % 1'000'000'000);
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ns gives 0 s and -1,
  // which becomes -1 s and 999999999.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  std::string text = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac != 0) {
    std::string digits = fmt::format("{:09}", frac);
    // A fraction of 500000000 becomes "5"; at least one digit remains because frac is not zero.
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text + " +0000 UTC";
}

}  // namespace

std::shared_ptr<Signal> RunnerManager::CancelSignal() {
  std::lock_guard lock(mu_);
  return cancel_;
}

void RunnerManager::Cancel() { CancelSignal()->Raise(); }

void RunnerManager::ResetCancel() {
  std::lock_guard lock(mu_);
  cancel_ = std::make_shared<Signal>();
}

std::vector<Error> RunnerManager::Run() {
  auto [base, cancel_base] = WithCancel(Context::Background());
  std::mutex mu;  // guards errs
  std::vector<Error> errs;
  errs.reserve(Runners.size());

  struct Running {
    CancelFunc cancel;
    std::jthread task;  // joined = the runner's finished signal
  };
  std::vector<Running> running;
  running.reserve(Runners.size());
  for (const RunnableHolder& holder : Runners) {
    // A context per runnable lets the loop below stop one while the earlier ones go on.
    auto [ctx, cancel] = WithCancel(base);
    running.push_back(Running{cancel, std::jthread([&, h = &holder, ctx, cancel] {
                                 if (Error err = h->Runnable->Run(ctx)) {
                                   {
                                     std::lock_guard lock(mu);
                                     errs.push_back(std::move(err));
                                   }
                                   // Ends only this runnable's context; the others keep running.
                                   if (h->ErrorExit) cancel();
                                 }
                                 log::D("runnable ", h->Name, " finished at ", NowUtcText());
                               })});
  }

  // Waits for the signal even when every runnable has already returned.
  CancelSignal()->Wait();
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    it->cancel();
    // Joined before the next cancel, so a later runnable can rely on earlier ones until it has
    // returned.
    it->task.join();
  }
  cancel_base();
  return errs;
}

}  // namespace vantrel::daemon
