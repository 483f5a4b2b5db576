/*
 * Keeps each sequence as one small JSON file in its own directory. Each operation takes the
 * sequence's lock first and holds it until it returns, so a read-change-write in Update cannot
 * interleave with a Save or Delete of the same sequence. Paths come from the Database, which must
 * outlive the repository.
 */
#include "pkg/db/jsondb/sequence_repository.h"

#include <mutex>

#include "pkg/db/jsondb/database.h"
#include "pkg/db/jsondb/file_io.h"
#include "pkg/db/jsondb/model_records.h"

namespace vantrel::jsondb {

Result<schema::Sequence> SequenceRepository::Find(const Context&, const Uuid& sequence) {
  std::lock_guard lock(db_->SequenceLock(sequence));
  return ReadSequence(db_->SequenceDir(sequence) / kSequenceFile, sequence);
}

// The measurement argument is unused; lock, directory and record all follow from sequence.UUID. An
// existing record is replaced whole.
Error SequenceRepository::Save(const Context&, const Uuid&, const schema::Sequence& sequence) {
  SequenceFile file{
      .format_version = kSequenceFormatVersion,
      .sequence_uuid = sequence.UUID.String(),
      .total_data_points = sequence.TotalDataPoints,
      .expected_final_sequence_number = sequence.ExpectedFinalSequenceNumber,
  };
  std::lock_guard lock(db_->SequenceLock(sequence.UUID));
  std::filesystem::path dir = db_->SequenceDir(sequence.UUID);
  // The directory must exist before the file can be written into it, and for a new sequence it
  // does not yet.
  if (Error err = MkdirAll(dir, 0755)) return err;
  return db_->WriteJSON(dir / kSequenceFile, file);
}

Error SequenceRepository::Update(const Context&, const Uuid& sequence,
                                 const schema::SequenceUpdate& update) {
  std::lock_guard lock(db_->SequenceLock(sequence));
  std::filesystem::path path = db_->SequenceDir(sequence) / kSequenceFile;
  auto file = ReadSequenceFile(path);
  if (!file) return file.error();
  // A count absent from the update keeps its stored value, as do the format version and UUID that
  // were read.
  if (update.TotalDataPoints) file->total_data_points = *update.TotalDataPoints;
  if (update.ExpectedFinalSequenceNumber) {
    file->expected_final_sequence_number = *update.ExpectedFinalSequenceNumber;
  }
  return db_->WriteJSON(path, *file);
}

Error SequenceRepository::Delete(const Context&, const Uuid& sequence) {
  std::lock_guard lock(db_->SequenceLock(sequence));
  std::error_code ec;
  // Removing a directory that does not exist sets no error, so deleting an unknown sequence
  // succeeds.
  std::filesystem::remove_all(db_->SequenceDir(sequence), ec);
  if (ec) return PathError("remove", db_->SequenceDir(sequence), ec);
  return {};
}

}  // namespace vantrel::jsondb
