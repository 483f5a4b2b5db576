/*
 * Checks transactions of the entity client on a SQLite test database: how commit and rollback
 * hooks nest, how the driver inside a transaction answers Tx, Commit, Rollback and Close, and what
 * error a refused start gives. The fixture opens a client over its own store. A typical test
 * begins a transaction, inserts through its driver, ends it, and counts rows through the store to
 * see whether the write stayed.
 */
#include "pkg/entity/tx.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/client.h"
#include "pkg/entity/errors.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::entity {
namespace {

using test::SqliteTestDb;
using Texts = std::vector<std::string>;

const Context kCtx = Context::Background();

class TxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client = NewClient({Driver(store.Shared())});
    // An Error tests true when it holds a failure, so a FALSE check on a call means that it
    // succeeded.
    ASSERT_FALSE(client->Schema->Create(kCtx));
  }

  // Null after a failed start. ASSERT cannot be used in a function that returns a value, so
  // callers assert on the pointer before using it.
  std::shared_ptr<entity::Tx> Begin() {
    auto tx = client->Tx(kCtx);
    EXPECT_TRUE(tx.has_value()) << tx.error().Message();
    return tx ? *tx : nullptr;
  }
  // Inserts one measurement through the transaction's driver.
  void Insert(entity::Tx& tx, const Uuid& id) {
    auto r = tx.config.driver->Exec(
        kCtx, "INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) VALUES (?, ?, ?, ?)",
        {id, id, std::string("GPS"), false});
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  // The count is one row of text, so an empty table gives {"0"} and not an empty list.
  Texts Rows() const { return store.Rows("SELECT count(*) FROM measurements"); }

  // Declared before client, so it is built first and destroyed last.
  SqliteTestDb store;
  std::shared_ptr<Client> client;
};

// The hook keeps a reference to log, which must outlive the commit; name and next are copied into
// the closures.
CommitHook Recording(std::string name, std::vector<std::string>& log) {
  return [name, &log](std::shared_ptr<Committer> next) -> std::shared_ptr<Committer> {
    return std::make_shared<CommitFunc>([name, next, &log](const Context& ctx, entity::Tx& tx) {
      log.push_back(name + " before");
      // The result is held back so that the "after" entry is logged even when the inner commit
      // fails.
      Error err = next->Commit(ctx, tx);
      log.push_back(name + " after");
      return err;
    });
  };
}

TEST_F(TxTest, CommitHooksRunFirstRegisteredOutermost) {
  auto tx = Begin();
  ASSERT_TRUE(tx);
  Insert(*tx, Uuid::New());
  std::vector<std::string> log;
  tx->OnCommit(Recording("A", log));
  tx->OnCommit(Recording("B", log));
  tx->OnCommit([&](std::shared_ptr<Committer> next) -> std::shared_ptr<Committer> {
    // next is copied because the parameter is gone by the time Commit calls this function; log is
    // still in scope and can go by reference.
    return std::make_shared<CommitFunc>([&, next](const Context& ctx, entity::Tx& t) {
      // Registered while Commit runs: not part of this commit.
      t.OnCommit(Recording("late", log));
      log.push_back("C");
      return next->Commit(ctx, t);
    });
  });
  EXPECT_FALSE(tx->Commit());
  EXPECT_EQ(log, (std::vector<std::string>{"A before", "B before", "C", "B after", "A after"}));
  EXPECT_EQ(Rows(), Texts{"1"});
}

TEST_F(TxTest, AHookThatSkipsTheInnerCommitterDecides) {
  auto tx = Begin();
  ASSERT_TRUE(tx);
  Insert(*tx, Uuid::New());
  const Error refused = Error::New("not now");
  tx->OnCommit([refused](std::shared_ptr<Committer>) -> std::shared_ptr<Committer> {
    // The inner committer is dropped, so the commit never reaches the database and the caller
    // receives this very error.
    return std::make_shared<CommitFunc>([refused](const Context&, entity::Tx&) { return refused; });
  });
  EXPECT_TRUE(tx->Commit().SameAs(refused));
  // Still open: the rollback ends it and the row is gone.
  std::vector<std::string> log;
  tx->OnRollback([&log](std::shared_ptr<Rollbacker> next) -> std::shared_ptr<Rollbacker> {
    return std::make_shared<RollbackFunc>([&log, next](const Context& ctx, entity::Tx& t) {
      log.push_back("A");
      return next->Rollback(ctx, t);
    });
  });
  tx->OnRollback([&log](std::shared_ptr<Rollbacker> next) -> std::shared_ptr<Rollbacker> {
    return std::make_shared<RollbackFunc>([&log, next](const Context& ctx, entity::Tx& t) {
      log.push_back("B");
      return next->Rollback(ctx, t);
    });
  });
  EXPECT_FALSE(tx->Rollback());
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Rows(), Texts{"0"});
  // Ending it again gives what the runtime reports.
  EXPECT_TRUE(Is(tx->Rollback(), sqlrt::kErrTxDone));
}

TEST_F(TxTest, TheTransactionDriverJoinsAndEndsNothing) {
  auto tx = Begin();
  ASSERT_TRUE(tx);
  std::shared_ptr<sqlrt::Driver> d = tx->config.driver;
  auto again = d->Tx(kCtx);
  ASSERT_TRUE(again.has_value());
  // The driver is itself the sqlrt::Tx it hands out, so no second transaction exists.
  EXPECT_EQ(again->get(), dynamic_cast<sqlrt::Tx*>(d.get()));
  EXPECT_EQ(d->Dialect(), "sqlite3");
  // Close, Commit and Rollback report success but end nothing, as the later statements show.
  EXPECT_FALSE(d->Close());
  EXPECT_FALSE((*again)->Commit());
  EXPECT_FALSE((*again)->Rollback());
  // Still the one open transaction: a statement through the bound client's
  // driver goes into it and is undone with it.
  auto bound = tx->Client();
  EXPECT_EQ(bound, tx->Client());  // made once
  EXPECT_EQ(bound->config.driver, d);
  Insert(*tx, Uuid::New());
  ASSERT_TRUE(bound->config.driver->Exec(kCtx, "DELETE FROM measurements", {}).has_value());
  // Leaves one row inside the transaction after the delete, so a final count of 0 can come only
  // from the rollback.
  Insert(*tx, Uuid::New());
  EXPECT_FALSE(tx->Rollback());
  EXPECT_EQ(Rows(), Texts{"0"});
}

TEST_F(TxTest, NoTransactionInsideATransaction) {
  auto tx = Begin();
  ASSERT_TRUE(tx);
  auto bound = tx->Client();
  auto first = bound->Tx(kCtx);
  auto second = bound->Tx(kCtx);
  ASSERT_FALSE(first.has_value());
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(first.error().SameAs(kErrTxStarted));
  EXPECT_TRUE(second.error().SameAs(kErrTxStarted));

  auto fresh1 = bound->BeginTx(kCtx, {});
  auto fresh2 = bound->BeginTx(kCtx, {});
  ASSERT_FALSE(fresh1.has_value());
  ASSERT_FALSE(fresh2.has_value());
  // BeginTx builds a new error with the same text on each call, while Tx returns kErrTxStarted
  // itself. SameAs compares identity, so it matches only the latter.
  EXPECT_EQ(fresh1.error().Message(), kErrTxStarted.Message());
  EXPECT_FALSE(fresh1.error().SameAs(kErrTxStarted));
  EXPECT_FALSE(fresh1.error().SameAs(fresh2.error()));
  // The refused starts left the outer transaction usable.
  EXPECT_FALSE(tx->Commit());
}

TEST_F(TxTest, BeginTxHonoursTheDriverAndWrapsItsRefusal) {
  auto tx = client->BeginTx(kCtx, {.isolation = sqlrt::IsolationLevel::kSerializable, .read_only = false});
  ASSERT_TRUE(tx.has_value()) << tx.error().Message();
  Insert(**tx, Uuid::New());
  EXPECT_FALSE((*tx)->Commit());
  EXPECT_EQ(Rows(), Texts{"1"});

  auto refused = client->BeginTx(kCtx, {.isolation = sqlrt::IsolationLevel::kDefault, .read_only = true});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Message().starts_with("entity: starting a transaction: ")) << refused.error().Message();

  ASSERT_FALSE(client->Close());
  auto closed = client->Tx(kCtx);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().Message(), "entity: starting a transaction: sqlrt: database is closed");
  // Is finds the driver's error beneath the added message prefix.
  EXPECT_TRUE(Is(closed.error(), sqlrt::kErrDriverClosed));
}

TEST_F(TxTest, RecordsUnwrapToTheDriverUnderTheTransaction) {
  auto tx = Begin();
  ASSERT_TRUE(tx);
  auto m = std::make_shared<Measurement>();
  m->config = tx->config;
  // Unwrap changes the record in place and returns it; its config then points at the store's
  // driver instead of the transaction's.
  EXPECT_EQ(&m->Unwrap(), m.get());
  EXPECT_EQ(m->config.driver, store.Shared());
  EXPECT_FALSE(tx->Rollback());
}

}  // namespace
}  // namespace vantrel::entity
