// How the sequences rows of a file spell their ids. The store is asked for a
// sequence by its UUID, while a file may hold the id in any form the UUID
// reader takes (upper case, 16 bytes, braces, ...), and its chunks name the
// sequence by that same stored value. Open reads once which rows hold
// another form than the canonical text; a statement on such a sequence binds
// its stored value, every other one binds the canonical text as before, so
// the statements and query plans of a healthy file stay as they are.
#pragma once

#include <unordered_map>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"
#include "platform/sql/value.h"
#include "platform/uuid.h"

namespace vantrel::sqlite {

class SequenceKeys {
 public:
  // One pass over the sequences table. A UUID held by two rows (in two
  // forms) is an error: the store could not tell which row is the sequence.
  // Stored values the UUID reader refuses are left to the listing, which
  // reports them.
  static Result<SequenceKeys> Read(const Context& ctx, sqlrt::Driver& pool);

  // The value the sequence's row holds as its id: its canonical text unless
  // the file holds another form.
  sqlrt::Arg Key(const Uuid& sequence) const;
  // Whether the row of the sequence holds its id in another form.
  bool Aliased(const Uuid& sequence) const { return aliases_.contains(sequence); }

 private:
  std::unordered_map<Uuid, sqlrt::Arg> aliases_;  // written by Read only
};

}  // namespace vantrel::sqlite
