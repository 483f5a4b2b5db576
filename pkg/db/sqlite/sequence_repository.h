// The sequences of a SQLite store, addressed by UUID: builders and queries
// of the entity layer under the store lock. A row is found whatever form of
// the UUID it holds as its id. The chunk totals belong to the file's
// triggers: a new sequence starts them at 0.
#pragma once

#include <memory>

#include "pkg/db/sqlite/database.h"
#include "pkg/db/sqlite/sequence_keys.h"
#include "pkg/entity/sequence_client.h"
#include "pkg/model/repository.h"

namespace vantrel::sqlite {

class SequenceRepository final : public model::SequenceRepository {
 public:
  SequenceRepository(entity::SequenceClient sequence, std::shared_ptr<const SequenceKeys> keys, StoreLock mu)
      : sequence(std::move(sequence)), keys(std::move(keys)), mu(std::move(mu)) {}

  // Its chunks go with it (cascading key).
  Error Delete(const Context& ctx, const Uuid& id) override;
  Result<schema::Sequence> Find(const Context& ctx, const Uuid& id) override;
  Error Save(const Context& ctx, const Uuid& measurement, const schema::Sequence& s) override;
  // Every present field is a plain set.
  Error Update(const Context& ctx, const Uuid& id, const schema::SequenceUpdate& update) override;

 private:
  entity::SequenceClient sequence;
  std::shared_ptr<const SequenceKeys> keys;
  StoreLock mu;
};

}  // namespace vantrel::sqlite
