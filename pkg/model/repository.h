// The repositories through which the upload driver and engine read and
// update a store, and the raw statement runner. Every operation must be safe
// to call from several threads at once; each store brings its own locks.
// Records returned are new values owned by the caller.
#pragma once

#include <any>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pkg/model/schema/schema.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::model {

class MeasurementRepository {
 public:
  virtual ~MeasurementRepository() = default;

  // Afterwards, listings leave the measurement out.
  virtual Error Delete(const Context& ctx, const Uuid& measurement) = 0;
  // One measurement with its base times, and its sequences when asked for;
  // a missing measurement fails with the store's not-found error.
  virtual Result<schema::Measurement> Find(const Context& ctx, const Uuid& measurement,
                                           bool with_sequences) = 0;
  // With the flag set: every measurement with its base times and sequences,
  // ordered by the time of the first entry of its base-time list, earliest
  // first, a measurement without base times before all others; ties in no
  // fixed order. With the flag clear sequences (and possibly base times) are
  // left out and the list need not be sorted.
  virtual Result<std::vector<schema::Measurement>> List(const Context& ctx,
                                                        bool with_base_times_and_sequences) = 0;
  // Kept for completeness; unused by the command.
  virtual Error Save(const Context& ctx, const schema::Measurement& measurement) = 0;
  // Writes exactly the fields present in the change set.
  virtual Error Update(const Context& ctx, const Uuid& measurement,
                       const schema::MeasurementUpdate& update) = 0;
};

// Kept for completeness; unused by the command.
class SequenceRepository {
 public:
  virtual ~SequenceRepository() = default;

  virtual Error Delete(const Context& ctx, const Uuid& sequence) = 0;
  virtual Result<schema::Sequence> Find(const Context& ctx, const Uuid& sequence) = 0;
  virtual Error Save(const Context& ctx, const Uuid& measurement,
                     const schema::Sequence& sequence) = 0;
  virtual Error Update(const Context& ctx, const Uuid& sequence,
                       const schema::SequenceUpdate& update) = 0;
};

class BaseTimeRepository {
 public:
  virtual ~BaseTimeRepository() = default;

  // Kept for completeness; unused by the command.
  virtual Error Delete(const Context& ctx, int64_t id) = 0;
  // Kept for completeness; unused by the command.
  virtual Result<schema::BaseTime> Find(const Context& ctx, int64_t id) = 0;
  // The store assigns the id.
  // Kept for completeness; unused by the command.
  virtual Error Save(const Context& ctx, const Uuid& measurement,
                     const schema::BaseTime& base_time) = 0;
  // Writes the present fields of the base time with that id; a missing id is
  // an error.
  virtual Error Update(const Context& ctx, int64_t id, const schema::BaseTimeUpdate& update) = 0;
};

class ChunkRepository {
 public:
  virtual ~ChunkRepository() = default;

  // Removes the chunks with those ids and lowers the sequence's totals. A
  // chunk file already gone is no error to the JSON-file store; the SQLite
  // store fails when fewer rows go than ids were asked for, since chunks
  // that stay would be sent again.
  virtual Error Delete(const Context& ctx, const Uuid& sequence,
                       const std::vector<uint64_t>& ids) = 0;
  // One chunk with its blob per requested id, in the order of the request.
  // An id that is not stored fails the whole call with "chunk <id> not
  // found"; an empty request gives an empty list.
  virtual Result<std::vector<schema::Chunk>> Find(const Context& ctx, const Uuid& sequence,
                                                  const std::vector<uint64_t>& ids) = 0;
  // (id, size) of every chunk of the sequence, without blobs, in the store's
  // order; upload batches are cut in this order.
  virtual Result<std::vector<schema::ChunkAbstract>> List(const Context& ctx,
                                                          const Uuid& sequence) = 0;
  // Stores a new chunk of the sequence and raises the sequence's totals.
  // Kept for completeness; unused by the command.
  virtual Error Save(const Context& ctx, const Uuid& sequence, const schema::Chunk& chunk) = 0;
};

// A runner for raw statements; the arguments are values of any kind.
// Kept for completeness; unused by the command.
class Executer {
 public:
  virtual ~Executer() = default;

  virtual Error Exec(const Context& ctx, std::string_view statement,
                     const std::vector<std::any>& args) = 0;
};

}  // namespace vantrel::model
