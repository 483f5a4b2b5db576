// The client pool against the fake corvane server.
#include "internal/pkg/uploader/corvane_client_pool.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/pkg/uploader/engine_test_fixtures.h"
#include "pkg/corvane/command/inquiry_commands.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/log/log.h"
#include "tests/support/fake_corvane_server.h"

namespace vantrel::uploader {
namespace {

using test::kNoColour;
using test::LevelGuard;
using namespace std::chrono_literals;
using test::FakeCorvaneServer;
using test::Fault;
using testing::HasSubstr;

constexpr const char* kVersionPath = "/api/v1/version";
constexpr const char* kMePath = "/api/auth/users/me";

std::unique_ptr<CorvaneClientPool> MakePool(const corvane::Config& cfg, uint64_t n) {
  auto pool = NewCorvaneClientPool(cfg, n);
  EXPECT_TRUE(pool.has_value());
  return pool ? std::move(*pool) : nullptr;
}

Error AskMe(corvane::Client& client) { return client.SyncCommand(std::make_shared<command::GetMeAsUser>()); }

class PoolTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kNoColour); }
  // Warn keeps the pool's debug lines out of captured output while its warnings, which two tests
  // look for, still print; it also gives the statistics thread its 30-second period.
  LevelGuard quiet_{log::LogLevel::Warn};
  FakeCorvaneServer server_;
  corvane::Config cfg_ = test::ClientConfigFor(server_, "pool-test-token");
};

TEST_F(PoolTest, FirstClientAsksTheVersionBeforeAnythingElse) {
  // The version reply is slow: if the first client handed out were not
  // client 0, its request would reach the server while the inquiry waits.
  server_.InjectFault("GET", kVersionPath, Fault::Delay(200ms));
  auto pool = MakePool(cfg_, 3);
  ASSERT_FALSE(pool->Open(Context::Background()));
  // Open does not wait for the reply to the inquiry, so with the 200 ms delay the version is still
  // empty here.
  EXPECT_EQ(pool->GetVersion().String(), "");

  auto client = pool->AcquireClient(Context::Background());
  ASSERT_TRUE(client);
  ASSERT_FALSE(AskMe(*client));
  EXPECT_EQ(pool->GetVersion().String(), "2.9.0");  // learnt before the worker ran the next request
  auto log = server_.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].path, kVersionPath);
  EXPECT_EQ(log[1].path, kMePath);
  // One at a time means the second request was not sent until the slow version reply was in.
  EXPECT_EQ(server_.MaxRequestsInFlight(), 1u);
  pool->ReleaseClient(client);
  EXPECT_FALSE(pool->Close());
  EXPECT_EQ(server_.Requests("GET", kVersionPath).size(), 1u);  // only client 0 asks
}

TEST_F(PoolTest, TakeWaitsForAFreeClientAndGiveBackFreesOne) {
  auto pool = MakePool(cfg_, 2);
  ASSERT_FALSE(pool->Open(Context::Background()));
  auto a = pool->AcquireClient(Context::Background());
  auto b = pool->AcquireClient(Context::Background());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);

  // Both clients are out and nobody returns one, so the null can come only from the 50 ms timeout.
  auto [short_ctx, cancel] = WithTimeout(Context::Background(), 50ms);
  auto start = Clock::now();
  EXPECT_EQ(pool->AcquireClient(short_ctx), nullptr);
  EXPECT_LT(Clock::now() - start, 1s);

  std::shared_ptr<corvane::Client> waited;
  std::jthread taker([&] {
    auto [ctx, stop] = WithTimeout(Context::Background(), 5s);
    waited = pool->AcquireClient(ctx);
  });
  // Gives the taker time to be waiting. `a` is still out, so `b` is the one client it can get, and
  // `waited` is read only after the join.
  std::this_thread::sleep_for(20ms);
  pool->ReleaseClient(b);
  taker.join();
  EXPECT_EQ(waited, b);

  pool->ReleaseClient(a);
  // This fills both places of the queue, so the next return finds no room and is dropped with the
  // warning.
  pool->ReleaseClient(b);
  testing::internal::CaptureStdout();
  pool->ReleaseClient(b);  // one more than the pool holds
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr(": uploader client pool overflow: cannot return client to pool\n"));
  EXPECT_FALSE(pool->Close());
}

TEST_F(PoolTest, NeverMoreRequestsAtOnceThanClients) {
  server_.InjectFault("GET", kMePath, Fault::Delay(30ms), FakeCorvaneServer::kAlways);
  auto pool = MakePool(cfg_, 2);
  ASSERT_FALSE(pool->Open(Context::Background()));
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> workers;
    // Six workers with three requests each compete for two clients: 6 x 3 = 18 requests, in about
    // nine rounds of 30 ms, far below the 10 s limit.
    for (int i = 0; i < 6; ++i) {
      workers.emplace_back([&] {
        auto [ctx, stop] = WithTimeout(Context::Background(), 10s);
        for (int j = 0; j < 3; ++j) {
          auto client = pool->AcquireClient(ctx);
          if (!client || AskMe(*client)) ++failures;
          if (client) pool->ReleaseClient(client);
        }
      });
    }
  }
  EXPECT_FALSE(pool->Close());
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server_.Requests("GET", kMePath).size(), 18u);
  // Exactly 2 shows both that the clients worked in parallel and that the limit held; the version
  // inquiry counts too, but it goes through client 0's own queue.
  EXPECT_EQ(server_.MaxRequestsInFlight(), 2u);
}

TEST_F(PoolTest, CloseRunsWhatIsQueuedThenRefusesEverything) {
  // Five queued requests at 20 ms each take about 100 ms, so most should still be waiting when
  // Close is called.
  server_.InjectFault("GET", kMePath, Fault::Delay(20ms), FakeCorvaneServer::kAlways);
  auto pool = MakePool(cfg_, 2);
  ASSERT_FALSE(pool->Open(Context::Background()));
  auto client = pool->AcquireClient(Context::Background());
  ASSERT_TRUE(client);
  std::atomic<int> hooks{0};
  for (int i = 0; i < 5; ++i) {
    auto cmd = std::make_shared<command::GetMeAsUser>();
    cmd->ResultHooker = [&hooks](const openapi::User*, Error err) -> Error {
      if (!err) ++hooks;
      return err;
    };
    ASSERT_FALSE(client->AsyncCommand(cmd));
  }

  // Starts out non-null, so the null checked at the end proves that the waiter's second call
  // returned without a client.
  std::shared_ptr<corvane::Client> late = client;
  std::jthread waiter([&] {
    auto [ctx, stop] = WithTimeout(Context::Background(), 5s);
    // Taken and never given back, which leaves the queue empty; the pool's own list still keeps
    // this client alive for Close.
    pool->AcquireClient(ctx);         // the other client
    late = pool->AcquireClient(ctx);  // none free: ends when the pool closes
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(pool->Close());
  EXPECT_EQ(hooks.load(), 5);  // every queued request ran before Close returned
  EXPECT_EQ(server_.Requests("GET", kMePath).size(), 5u);
  waiter.join();
  EXPECT_EQ(late, nullptr);

  // The background context never ends, so this returns because the pool is closed.
  EXPECT_EQ(pool->AcquireClient(Context::Background()), nullptr);
  pool->ReleaseClient(client);                                                  // dropped
  EXPECT_FALSE(pool->Close());                                                  // the second close does nothing
  EXPECT_TRUE(client->AsyncCommand(std::make_shared<command::GetMeAsUser>()));  // the client is closed
}

TEST_F(PoolTest, FailedVersionInquiryIsLoggedAndLeavesTheVersionUnknown) {
  server_.InjectFault("GET", kVersionPath, Fault::Status(503));
  auto pool = MakePool(cfg_, 1);
  testing::internal::CaptureStdout();
  // The inquiry's failure does not fail Open: it reaches the hook, which logs it and leaves the
  // slot unlearnt.
  ASSERT_FALSE(pool->Open(Context::Background()));
  auto client = pool->AcquireClient(Context::Background());
  ASSERT_TRUE(client);
  ASSERT_FALSE(AskMe(*client));  // runs after the inquiry on the single client
  EXPECT_FALSE(pool->Close());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr(": uploader could not use file upload endpoint: failed to get API version from "
                             "server: "));
  EXPECT_EQ(pool->GetVersion().String(), "");
}

// The size is checked before a client is made, so the URL is never contacted; EXPECT_EXIT runs the
// call in a child process, which must end with code 2.
TEST(PoolDeathTest, SizeZeroStopsTheProcess) {
  corvane::Config cfg;
  cfg.URL = "http://127.0.0.1:1";
  EXPECT_EXIT(NewCorvaneClientPool(cfg, 0), testing::ExitedWithCode(2),
              "corvane client pool: maxPoolSize must be greater than 0");
}

}  // namespace
}  // namespace vantrel::uploader
