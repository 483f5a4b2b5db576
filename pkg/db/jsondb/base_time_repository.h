// The base times of a JSON-file store: the list in "measurement.json",
// addressed by id; every operation rewrites the file under the measurement
// lock.
#pragma once

#include "pkg/model/repository.h"

namespace vantrel::jsondb {

class Database;

class BaseTimeRepository final : public model::BaseTimeRepository {
 public:
  explicit BaseTimeRepository(Database* db) : db_(db) {}

  // Drops every base time with that id; no match is no error.
  Error Delete(const Context& ctx, int64_t id) override;
  Result<schema::BaseTime> Find(const Context& ctx, int64_t id) override;
  // Appends the base time under the largest id plus 1 (1 for an empty list).
  Error Save(const Context& ctx, const Uuid& measurement, const schema::BaseTime& base_time) override;
  Error Update(const Context& ctx, int64_t id, const schema::BaseTimeUpdate& update) override;

 private:
  Database* db_;
};

}  // namespace vantrel::jsondb
