// The user's measurement selection applied to a store: every measurement not
// selected is marked "BROKEN" so that the engine passes it over, and each
// mark is set back to the measurement's earlier validation when the upload
// of the store ends, so that the store (an export uploaded in place) can
// still be uploaded by a later run.
#pragma once

#include <unordered_set>
#include <utility>
#include <vector>

#include "pkg/model/database.h"
#include "pkg/model/schema/measurement.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::app::uploader {

class ExclusionMarks {
 public:
  // Marks each listed measurement whose UUID is not in `selected`, in
  // listing order, in the store and on its record. A failed write ends it
  // with "failed to exclude measurement %s from upload: %w"; the marks
  // written before it are kept for Restore.
  Error Apply(const Context& ctx, model::Database& db, std::vector<schema::Measurement>& listing,
              const std::vector<Uuid>& selected);

  bool Excluded(const Uuid& measurement) const { return excluded_.contains(measurement); }
  bool Empty() const { return marks_.empty(); }

  // Writes each marked measurement's earlier validation back, even after the
  // run was interrupted; a failure is logged.
  void Restore(model::Database& db) const;

 private:
  std::vector<std::pair<Uuid, schema::Validation>> marks_;  // with the validation before the mark
  std::unordered_set<Uuid> excluded_;
};

// Writes "VALID" over every listed "TRASHED" measurement, in listing order,
// in the store and on its record; a failed write ends it with "failed to
// untrash measurement %s: %w".
Error Untrash(const Context& ctx, model::Database& db, std::vector<schema::Measurement>& listing);

}  // namespace vantrel::app::uploader
