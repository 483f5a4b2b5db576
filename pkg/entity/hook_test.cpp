/*
 * Exercises the hook chain through real builders on a test store: order of hooks, replaced change
 * sets, refusals, bulk creates and Client::Mutate. Tracing hooks record when the chain enters and
 * leaves them, and answering hooks cut the chain short. The tests then compare the trace, the
 * stored rows, the logged statements and the state of the builders' change sets, so a refusal is
 * checked for its message as well as for having written nothing.
 */
#include "pkg/entity/hook.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/basetime/where.h"
#include "pkg/entity/write_fixture.h"

namespace vantrel::entity {
namespace {

using testing::kCtx;
using testing::Sample;
using testing::Texts;
using testing::WriteStore;

// A hook that writes "<name>>" before and "<<name>" after the rest of the
// chain, and the state of the uploaded field that it sees.
Hook Tracing(std::string name, Texts& trace) {
  // The name is copied into both closures, but the trace is held by reference, so it must outlive
  // every builder that carries the hook.
  return [name, &trace](Mutator next) -> Mutator {
    return [name, next, &trace](const Context& ctx, Mutation& m) -> Result<Value> {
      trace.push_back(name + ">" + (m.Field("uploaded").second ? " uploaded" : ""));
      Result<Value> v = next(ctx, m);
      trace.push_back("<" + name);
      return v;
    };
  };
}

// A hook that never calls the rest of the chain and answers `answer`.
Hook Answering(std::function<Result<Value>(const Context&, Mutation&)> answer) {
  // The next mutator is dropped, so the write step can't run and the answer goes straight to the
  // type test of the result.
  return [answer](Mutator) -> Mutator { return answer; };
}

class HookTest : public ::testing::Test {
 protected:
  // Hands the hooks to the builder directly instead of registering them on the client, so each
  // case has its own chain. A different n gives different sample data, for tests that write
  // several rows.
  BaseTimeCreate Create(std::vector<Hook> hooks, size_t n = 0) {
    BaseTimeCreate c(s.client->config, newBaseTimeMutation(s.client->config, OpCreate), std::move(hooks));
    Sample<BaseTimeTraits>::Fill(c, s, n);
    return c;
  }

  WriteStore s;
};

// Entries appear in registration order on the way in and reversed on the way out: A, B, write, B,
// A. Both hooks already find uploaded set, so defaults have to be applied before the chain starts,
// not in the write step.
TEST_F(HookTest, TheFirstRegisteredHookRunsOutermostAndSeesTheDefaults) {
  Texts trace;
  s.client->BaseTime.Use({Tracing("A", trace), Tracing("B", trace)});
  auto c = s.client->BaseTime.Create();
  Sample<BaseTimeTraits>::Fill(c, s);
  // The builder took its hooks when Create was called, so a hook registered afterwards leaves no
  // entry in the trace.
  s.client->BaseTime.Use({Tracing("late", trace)});  // not part of the builder made before
  auto rec = c.Save(kCtx);
  ASSERT_TRUE(rec.has_value()) << rec.error().Message();
  EXPECT_EQ(trace, (Texts{"A> uploaded", "B> uploaded", "<B", "<A"}));
  // The stored 0 is the false that the hooks saw as already set.
  EXPECT_EQ(s.Rows("SELECT id, uploaded FROM base_times"), Texts{fmt::format("{}|0", (*rec)->ID)});
}

// The hook passes on a changed copy at another address. The innermost mutator notices the
// different address and assigns the copy to the builder's change set before it writes, so the row
// and the builder both end up with 7.
TEST_F(HookTest, TheWriteStepUsesTheChangeSetAHookHandsOn) {
  auto c = Create({[](Mutator next) -> Mutator {
    return [next](const Context& ctx, Mutation& m) {
      // Copying leaves m itself unchanged; the reference cast throws std::bad_cast if the change
      // set is of another type.
      BaseTimeMutation other = dynamic_cast<BaseTimeMutation&>(m);
      other.SetTime(7);
      return next(ctx, other);
    };
  }});
  ASSERT_TRUE(c.Save(kCtx).has_value());
  EXPECT_EQ(s.Rows("SELECT time FROM base_times"), Texts{"7"});
  EXPECT_EQ(c.Mutation()->Time(), 7);  // copied into the builder's change set
  EXPECT_TRUE(c.Mutation()->Done());
}

// The chain can be refused at three points. An absent hook stops it while it is being built, a
// foreign change set stops it in the innermost mutator, and a wrong kind of answer is caught after
// the chain has returned.
TEST_F(HookTest, RefusalsWriteNothing) {
  const Error own = Error::New("hook says no");
  Texts ignored;
  // The first case's closure refers to this object, so it is declared ahead of the table and lives
  // until the loop is done.
  ChunkMutation foreign(s.client->config, OpCreate);
  struct Case {
    std::string name;
    std::vector<Hook> hooks;
    std::string error;
  } cases[] = {
      {"another entity's change set",
       {[&foreign](Mutator next) -> Mutator {
         return [next, &foreign](const Context& ctx, Mutation&) { return next(ctx, foreign); };
       }},
       "unexpected mutation type *entity.ChunkMutation"},
      {"a record of another entity",
       {Answering([](const Context&, Mutation&) -> Result<Value> { return Value(std::make_shared<entity::Chunk>()); })},
       "unexpected node type *entity.Chunk returned from *entity.BaseTimeMutation"},
      {"a count for a record", {Answering([](const Context&, Mutation&) -> Result<Value> { return Value(RowCount{1}); })},
       "unexpected node type int returned from *entity.BaseTimeMutation"},
      {"no value", {Answering([](const Context&, Mutation&) -> Result<Value> { return Value(); })},
       "unexpected node type <nil> returned from *entity.BaseTimeMutation"},
      {"an absent hook", {Tracing("A", ignored), Hook()}, "entity: uninitialized hook"},
      {"the hook's own error", {Answering([own](const Context&, Mutation&) -> Result<Value> { return Fail(own); })},
       "hook says no"},
  };
  // Each case is taken by non-const reference because its hooks are moved into the builder.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Create(std::move(c.hooks)).Save(kCtx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.error);
  }
  EXPECT_EQ(s.Count("base_times"), "0");
  // The log is checked besides the row count, which shows that no statement was sent at all.
  EXPECT_TRUE(s.Statements().empty());

  // A count instance refuses a record.
  BaseTimeDelete d(s.client->config, newBaseTimeMutation(s.client->config, OpDelete),
                   {Answering([](const Context&, Mutation&) -> Result<Value> {
                     return Value(std::make_shared<entity::BaseTime>());
                   })});
  // A delete's result is a row count, so a record fails the test even though it belongs to the
  // right entity.
  EXPECT_EQ(d.Exec(kCtx).error().Message(), "unexpected node type *entity.BaseTime returned from *entity.BaseTimeMutation");
}

// The chains of a bulk create are nested, not run one after another: builder 0's hook calls into
// builder 1's chain, that one into builder 2's, and the single insert happens at the centre. That
// is why the trace closes with 2, 1, 0 and just one statement is logged.
TEST_F(HookTest, ABulkCreateRunsEveryBuilderThroughItsHooksAndWritesOnce) {
  Texts trace;
  std::vector<BaseTimeCreate> builders;
  for (size_t i = 0; i < 3; ++i) builders.push_back(Create({Tracing(std::to_string(i), trace)}, i));
  auto records = s.client->BaseTime.CreateBulk(builders).Save(kCtx);
  ASSERT_TRUE(records.has_value()) << records.error().Message();
  EXPECT_EQ(trace, (Texts{"0> uploaded", "1> uploaded", "2> uploaded", "<2", "<1", "<0"}));
  EXPECT_EQ(s.Statements().size(), 1u);
  ASSERT_EQ(records->size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE((*records)[i]->ID, 0);
    // Each new id must land in the change set of the builder at the same position, so callers can
    // match builders and records by index.
    EXPECT_EQ(builders[i].Mutation()->ID(), (*records)[i]->ID);
    EXPECT_TRUE(builders[i].Mutation()->Done());
  }

  // The second builder's hook hands on a chunk change set: nothing written.
  ChunkMutation foreign(s.client->config, OpCreate);
  // Sample numbers 3 and 4 carry on from the rows already written, so the refused change set is
  // the reason for the failure, not a repeated sample.
  std::vector<BaseTimeCreate> more{Create({}, 3), Create({[&foreign](Mutator next) -> Mutator {
                                                 return [next, &foreign](const Context& ctx, Mutation&) {
                                                   return next(ctx, foreign);
                                                 };
                                               }},
                                               4)};
  auto failed = s.client->BaseTime.CreateBulk(more).Save(kCtx);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "unexpected mutation type *entity.ChunkMutation");
  EXPECT_EQ(s.Count("base_times"), "3");
  // The first builder is valid, but its write waits for the chain of the second, so it must not be
  // marked as done.
  EXPECT_FALSE(more[0].Mutation()->Done());
}

// Mutate picks the builder from the change set's C++ type and its op, and its result is a variant:
// a record for create and update-one, a row count for delete-one.
TEST_F(HookTest, ClientMutateRunsAChangeSetByItsKind) {
  auto m = newBaseTimeMutation(s.client->config, OpCreate);
  m->SetTime(5);
  m->SetType(basetime::Type{"NTP"});
  m->SetMeasurementID(s.measurement);
  auto created = s.client->Mutate(kCtx, *m);
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  auto rec = std::get<std::shared_ptr<BaseTime>>(*created);
  EXPECT_FALSE(rec->Uploaded);  // the create's defaults ran

  // An update-one has to know its row, so the id is set before the change.
  BaseTimeMutation one(s.client->config, OpUpdateOne);
  one.SetIDValue(Value(rec->ID));
  one.SetUploaded(true);
  auto updated = s.client->Mutate(kCtx, one);
  ASSERT_TRUE(updated.has_value());
  EXPECT_TRUE(std::get<std::shared_ptr<BaseTime>>(*updated)->Uploaded);

  // A delete-one that matches no row: 0 and no error through Mutate.
  BaseTimeMutation gone(s.client->config, OpDeleteOne);
  // The table holds a single row, so the next id matches nothing.
  gone.Where(basetime::ID(rec->ID + 1));
  EXPECT_EQ(s.client->Mutate(kCtx, gone), Value(RowCount{0}));

  // Clears the statements of the writes above, so the final check covers just the two refused
  // calls.
  s.log.clear();
  // Two ops combined select no single kind of write; the message shows the combined value, 3.
  BaseTimeMutation odd(s.client->config, OpCreate | OpUpdate);
  EXPECT_EQ(s.client->Mutate(kCtx, odd).error().Message(), "entity: unknown BaseTime mutation op: \"Op(3)\"");
  // It borrows the base time descriptor yet is refused, so the C++ type decides and not the
  // descriptor. The printed name of a local type varies between toolchains, hence the comparison
  // of the start alone.
  struct Foreign : ChangeSet {
    using ChangeSet::ChangeSet;
  } foreign(basetime::Descriptor(), nullptr, s.client->config, OpCreate);
  EXPECT_TRUE(s.client->Mutate(kCtx, foreign).error().Message().starts_with("entity: unknown mutation type *vantrel::"));
  EXPECT_TRUE(s.Statements().empty());
}

}  // namespace
}  // namespace vantrel::entity
