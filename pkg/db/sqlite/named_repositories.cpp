/*
 * Puts a file path on the errors of repositories and executers. NamingFile wraps an object in the
 * class for its interface; from then on a call goes through the wrapper to the object with its
 * arguments unchanged, and the result comes back through Named, which alters failures only. The
 * wrappers hold nothing but the shared pointer and the path, both set at construction, and take no
 * lock of their own.
 */
#include "pkg/db/sqlite/named_repositories.h"

#include <utility>

#include "pkg/model/in_file.h"

namespace vantrel::sqlite {

namespace {

// What every wrapper shares: the wrapped object and the file to name.
template <class Inner>
class Naming {
 public:
  // The shared pointer keeps the wrapped object alive as long as the wrapper. It must not be null,
  // since the overrides dereference it without a check.
  Naming(std::shared_ptr<Inner> inner, std::filesystem::path path) : inner_(std::move(inner)), path_(std::move(path)) {}

  // A set Error tests true, so success passes through untouched and InFile sees failures only. For
  // a store at edge.db, "entity: sequence not found" turns into "entity: sequence not found (in
  // edge.db)".
  Error Named(Error err) const { return err ? model::InFile(err, path_) : err; }
  template <class T>
  Result<T> Named(Result<T> result) const {
    // A Result tests true when it holds a value, the opposite of Error, hence the negation. Fail
    // carries the named error into a Result of the same T.
    if (!result) return Fail(model::InFile(result.error(), path_));
    return result;
  }

 protected:
  std::shared_ptr<Inner> inner_;
  std::filesystem::path path_;
};

// The interface is a public base and Naming a private one, so callers see a plain repository and
// cannot reach inner_ or Named. Each override has to pass its result through Named: one that
// returned the inner result directly would lose the path. The wrappers below follow the same
// pattern.
class NamedMeasurements final : public model::MeasurementRepository, Naming<model::MeasurementRepository> {
 public:
  using Naming::Naming;
  Error Delete(const Context& ctx, const Uuid& m) override { return Named(inner_->Delete(ctx, m)); }
  Result<schema::Measurement> Find(const Context& ctx, const Uuid& m, bool with_sequences) override {
    return Named(inner_->Find(ctx, m, with_sequences));
  }
  Result<std::vector<schema::Measurement>> List(const Context& ctx, bool with_base_times_and_sequences) override {
    return Named(inner_->List(ctx, with_base_times_and_sequences));
  }
  Error Save(const Context& ctx, const schema::Measurement& m) override { return Named(inner_->Save(ctx, m)); }
  Error Update(const Context& ctx, const Uuid& m, const schema::MeasurementUpdate& u) override {
    return Named(inner_->Update(ctx, m, u));
  }
};

class NamedBaseTimes final : public model::BaseTimeRepository, Naming<model::BaseTimeRepository> {
 public:
  using Naming::Naming;
  Error Delete(const Context& ctx, int64_t id) override { return Named(inner_->Delete(ctx, id)); }
  Result<schema::BaseTime> Find(const Context& ctx, int64_t id) override { return Named(inner_->Find(ctx, id)); }
  Error Save(const Context& ctx, const Uuid& m, const schema::BaseTime& b) override {
    return Named(inner_->Save(ctx, m, b));
  }
  Error Update(const Context& ctx, int64_t id, const schema::BaseTimeUpdate& u) override {
    return Named(inner_->Update(ctx, id, u));
  }
};

class NamedSequences final : public model::SequenceRepository, Naming<model::SequenceRepository> {
 public:
  using Naming::Naming;
  Error Delete(const Context& ctx, const Uuid& s) override { return Named(inner_->Delete(ctx, s)); }
  Result<schema::Sequence> Find(const Context& ctx, const Uuid& s) override { return Named(inner_->Find(ctx, s)); }
  Error Save(const Context& ctx, const Uuid& m, const schema::Sequence& s) override {
    return Named(inner_->Save(ctx, m, s));
  }
  Error Update(const Context& ctx, const Uuid& s, const schema::SequenceUpdate& u) override {
    return Named(inner_->Update(ctx, s, u));
  }
};

class NamedChunks final : public model::ChunkRepository, Naming<model::ChunkRepository> {
 public:
  using Naming::Naming;
  Error Delete(const Context& ctx, const Uuid& s, const std::vector<uint64_t>& ids) override {
    return Named(inner_->Delete(ctx, s, ids));
  }
  Result<std::vector<schema::Chunk>> Find(const Context& ctx, const Uuid& s,
                                          const std::vector<uint64_t>& ids) override {
    return Named(inner_->Find(ctx, s, ids));
  }
  Result<std::vector<schema::ChunkAbstract>> List(const Context& ctx, const Uuid& s) override {
    return Named(inner_->List(ctx, s));
  }
  Error Save(const Context& ctx, const Uuid& s, const schema::Chunk& c) override {
    return Named(inner_->Save(ctx, s, c));
  }
};

class NamedExecuter final : public model::Executer, Naming<model::Executer> {
 public:
  using Naming::Naming;
  // The view and the argument list are only forwarded; this wrapper keeps neither after the call.
  Error Exec(const Context& ctx, std::string_view statement, const std::vector<std::any>& args) override {
    return Named(inner_->Exec(ctx, statement, args));
  }
};

}  // namespace

// The overload is chosen by the pointer's interface type and returns that same interface, so the
// wrapper can stand wherever the bare object did. Wrapping an already wrapped object would send
// its errors through InFile twice.
std::shared_ptr<model::MeasurementRepository> NamingFile(std::shared_ptr<model::MeasurementRepository> repo,
                                                         std::filesystem::path path) {
  return std::make_shared<NamedMeasurements>(std::move(repo), std::move(path));
}

std::shared_ptr<model::BaseTimeRepository> NamingFile(std::shared_ptr<model::BaseTimeRepository> repo,
                                                      std::filesystem::path path) {
  return std::make_shared<NamedBaseTimes>(std::move(repo), std::move(path));
}

std::shared_ptr<model::SequenceRepository> NamingFile(std::shared_ptr<model::SequenceRepository> repo,
                                                      std::filesystem::path path) {
  return std::make_shared<NamedSequences>(std::move(repo), std::move(path));
}

std::shared_ptr<model::ChunkRepository> NamingFile(std::shared_ptr<model::ChunkRepository> repo,
                                                   std::filesystem::path path) {
  return std::make_shared<NamedChunks>(std::move(repo), std::move(path));
}

std::shared_ptr<model::Executer> NamingFile(std::shared_ptr<model::Executer> executer, std::filesystem::path path) {
  return std::make_shared<NamedExecuter>(std::move(executer), std::move(path));
}

}  // namespace vantrel::sqlite
