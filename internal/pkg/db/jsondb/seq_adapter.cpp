/*
 * Splits a sequence between the inner repository and a state record of its own. Find joins the
 * two, Save writes both, and Update routes a change set by the fields present in it. The inner
 * call comes first, and the state is loaded and written under the lock for the sequence's UUID.
 */
#include "internal/pkg/db/jsondb/seq_adapter.h"

#include <mutex>

#include "internal/pkg/db/jsondb/database.h"

namespace vantrel::internal::jsondb {

Result<schema::Sequence> SeqAdapter::Find(const Context& ctx, const Uuid& sequence) {
  auto s = inner_->Find(ctx, sequence);
  if (!s) return s;
  std::lock_guard lock(db_->SeqStateLock(sequence));
  auto state = db_->LoadSeqStateUnsafe(ctx, sequence);
  // Unreadable state fails the whole lookup here, whereas the measurement adapter puts such a
  // sequence on hold and carries on.
  if (!state) return Fail(state.error());
  s->UploadMethod = state->upload_method;
  s->TotalChunkSize = state->total_chunk_size;
  s->TotalChunkCount = state->total_chunk_count;
  return s;
}

Error SeqAdapter::Save(const Context& ctx, const Uuid& measurement,
                       const schema::Sequence& sequence) {
  if (Error err = inner_->Save(ctx, measurement, sequence)) return err;
  std::lock_guard lock(db_->SeqStateLock(sequence.UUID));
  return db_->WriteSeqStateUnsafe(sequence.UUID, {.upload_method = sequence.UploadMethod,
                                                  .total_chunk_size = 0,
                                                  .total_chunk_count = 0,
                                                  .from_file = true});
}

Error SeqAdapter::Update(const Context& ctx, const Uuid& sequence,
                         const schema::SequenceUpdate& u) {
  // A change set with fields of both kinds passes through both halves. If the state half then
  // fails, the inner update stays in place.
  if (u.TotalDataPoints || u.ExpectedFinalSequenceNumber) {
    if (Error err = inner_->Update(ctx, sequence, u)) return err;
  }
  if (!u.UploadMethod && !u.TotalChunkSize && !u.TotalChunkCount) return {};
  std::lock_guard lock(db_->SeqStateLock(sequence));
  // The write takes a complete state, so the stored one is loaded first to keep the values that
  // the change set leaves out.
  auto state = db_->LoadSeqStateUnsafe(ctx, sequence);
  if (!state) return state.error();
  if (u.UploadMethod) state->upload_method = *u.UploadMethod;
  if (u.TotalChunkSize) state->total_chunk_size = *u.TotalChunkSize;
  if (u.TotalChunkCount) state->total_chunk_count = *u.TotalChunkCount;
  return db_->WriteSeqStateUnsafe(sequence, *state);
}

Error SeqAdapter::Delete(const Context& ctx, const Uuid& sequence) {
  return inner_->Delete(ctx, sequence);
}

}  // namespace vantrel::internal::jsondb
