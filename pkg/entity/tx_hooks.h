// The commit and rollback hook types of entity transactions: a hook wraps the
// next committer (rollbacker) in its own step and decides whether, and when,
// the inner chain and finally the real commit (rollback) run.
#pragma once

#include <functional>
#include <memory>

#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::entity {

class Tx;

class Committer {
 public:
  virtual ~Committer() = default;
  virtual Error Commit(const Context& ctx, entity::Tx& tx) = 0;
};

// A plain function as a Committer.
class CommitFunc final : public Committer {
 public:
  using Fn = std::function<Error(const Context&, entity::Tx&)>;
  explicit CommitFunc(Fn fn) : fn_(std::move(fn)) {}
  Error Commit(const Context& ctx, entity::Tx& tx) override { return fn_(ctx, tx); }

 private:
  Fn fn_;
};

using CommitHook = std::function<std::shared_ptr<Committer>(std::shared_ptr<Committer>)>;

class Rollbacker {
 public:
  virtual ~Rollbacker() = default;
  virtual Error Rollback(const Context& ctx, entity::Tx& tx) = 0;
};

// A plain function as a Rollbacker.
class RollbackFunc final : public Rollbacker {
 public:
  using Fn = std::function<Error(const Context&, entity::Tx&)>;
  explicit RollbackFunc(Fn fn) : fn_(std::move(fn)) {}
  Error Rollback(const Context& ctx, entity::Tx& tx) override { return fn_(ctx, tx); }

 private:
  Fn fn_;
};

using RollbackHook = std::function<std::shared_ptr<Rollbacker>(std::shared_ptr<Rollbacker>)>;

}  // namespace vantrel::entity
