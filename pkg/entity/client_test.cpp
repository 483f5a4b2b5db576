#include "pkg/entity/client.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/tx.h"
#include "platform/sql/logging_driver.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::entity {
namespace {

using test::SqliteTestDb;

const Context kCtx = Context::Background();

// Makes a hook that records n when it is applied and passes the mutator through unchanged. It
// holds seen by reference, so the vector must outlive the hook.
Hook Named(int n, std::vector<int>& seen) {
  return [n, &seen](Mutator next) -> Mutator {
    seen.push_back(n);
    return next;
  };
}

// Traits of an entity that is not in the entity list.
struct UnlistedTraits {
  using Client = BaseTimeClient;
};
template <class Traits, class C>
concept HasEntityClient = requires(C& c) {
  EntityClientOf<Traits>(c);
};
static_assert(HasEntityClient<BaseTimeTraits, Client> && HasEntityClient<SequenceTraits, Tx>);
// No silent fall-back to some other entity's client.
static_assert(!HasEntityClient<UnlistedTraits, Client> && !HasEntityClient<UnlistedTraits, Tx>);

TEST(ClientTest, SharesTheDriverAndTheRegistrations) {
  SqliteTestDb store;
  auto client = NewClient({Driver(store.Shared())});
  EXPECT_EQ(client->config.driver, store.Shared());
  EXPECT_EQ(client->Schema->Driver(), store.Shared());
  EXPECT_EQ(client->Sequence.config.driver, store.Shared());
  EXPECT_TRUE(client->config.log);
  EXPECT_FALSE(client->config.debug);

  std::vector<int> seen;
  client->Use({Named(1, seen), Named(2, seen)});
  // Goes to the chunk list alone, so chunk ends with three hooks and the other entities with two.
  client->Chunk.Use({Named(3, seen)});
  client->Intercept({Interceptor{}});
  EXPECT_EQ(client->BaseTime.Hooks().size(), 2u);
  EXPECT_EQ(client->Measurement.Hooks().size(), 2u);
  EXPECT_EQ(client->Sequence.Interceptors().size(), 1u);
  std::vector<Hook> chunk_hooks = client->Chunk.Hooks();
  ASSERT_EQ(chunk_hooks.size(), 3u);
  // An empty mutator is enough, because Named returns it without calling it.
  for (const Hook& h : chunk_hooks) h(Mutator());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));  // in registration order

  // A transaction's clients see what is registered after it began.
  ASSERT_FALSE(client->Schema->Create(kCtx));
  auto tx = client->Tx(kCtx);
  ASSERT_TRUE(tx.has_value());
  // Registered on the outer client only. The transaction counts 2 + 1 = 3 because both hold the
  // same list, while its base time list stays at 2.
  client->Measurement.Use({Named(4, seen)});
  EXPECT_EQ((*tx)->Measurement.Hooks().size(), 3u);
  EXPECT_EQ((*tx)->Client()->Measurement.Hooks().size(), 3u);
  EXPECT_EQ((*tx)->BaseTime.Hooks().size(), 2u);
  EXPECT_FALSE((*tx)->Rollback());
}

TEST(ClientTest, DebugWrapsTheDriverOnce) {
  SqliteTestDb store;
  std::vector<std::string> lines;
  auto client = NewClient({Driver(store.Shared()), [&lines](config& c) {
                             c.debug = true;
                             c.log = [&lines](std::string_view line) { lines.emplace_back(line); };
                           }});
  auto* wrapper = dynamic_cast<sqlrt::LoggingDriver*>(client->config.driver.get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->Wrapped(), store.Shared());
  EXPECT_EQ(client->Debug(), client);
  ASSERT_FALSE(client->Schema->Create(kCtx));
  EXPECT_FALSE(lines.empty());

  auto plain = NewClient({Driver(store.Shared())});
  auto debug = plain->Debug();
  EXPECT_NE(debug, plain);
  EXPECT_EQ(plain->config.driver, store.Shared());
  auto* once = dynamic_cast<sqlrt::LoggingDriver*>(debug->config.driver.get());
  ASSERT_NE(once, nullptr);
  EXPECT_EQ(once->Wrapped(), store.Shared());
  EXPECT_EQ(debug->Measurement.config.driver, debug->config.driver);
  // The copy's flag stays off, so Debug wraps once more.
  auto twice = debug->Debug();
  auto* outer = dynamic_cast<sqlrt::LoggingDriver*>(twice->config.driver.get());
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->Wrapped(), debug->config.driver);
}

TEST(ClientTest, CloseClosesTheDriver) {
  SqliteTestDb store;
  auto client = NewClient({Driver(store.Shared())});
  ASSERT_FALSE(client->Schema->Create(kCtx));
  EXPECT_FALSE(client->Close());
  // Sent straight to the store's driver, past the client, to show that Close reached the shared
  // driver itself.
  auto r = store.Shared()->Exec(kCtx, "SELECT 1", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(Is(r.error(), sqlrt::kErrDriverClosed));
}

}  // namespace
}  // namespace vantrel::entity
