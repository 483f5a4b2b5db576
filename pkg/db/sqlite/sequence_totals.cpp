#include "pkg/db/sqlite/sequence_totals.h"

#include <thread>
#include <utility>

#include <fmt/format.h>

#include "pkg/log/log.h"
#include "platform/channel.h"
#include "platform/go_text.h"

namespace vantrel::sqlite {

const std::array<std::string_view, 2> kTriggerStatements = {
    R"(CREATE TRIGGER IF NOT EXISTS trg_chunks_insert_update_sequence_size
AFTER INSERT ON chunks
FOR EACH ROW
BEGIN
  UPDATE sequences
  SET total_chunk_size = COALESCE(total_chunk_size, 0) + LENGTH(NEW.chunk),
      total_chunk_count = COALESCE(total_chunk_count, 0) + 1
  WHERE id = NEW.sequence_chunks;
END)",
    R"(CREATE TRIGGER IF NOT EXISTS trg_chunks_delete_update_sequence_size
AFTER DELETE ON chunks
FOR EACH ROW
BEGIN
  UPDATE sequences
  SET total_chunk_size = MAX(0, COALESCE(total_chunk_size, 0) - LENGTH(OLD.chunk)),
      total_chunk_count = MAX(0, COALESCE(total_chunk_count, 0) - 1)
  WHERE id = OLD.sequence_chunks;
END)",
};

// The EXISTS is only reached for rows whose totals are both 0, and it is a
// search of the index on sequence_chunks: an up-to-date file costs one pass
// over sequences, none over chunks.
const std::string_view kBackFillStatement = R"(UPDATE sequences
SET total_chunk_size = (SELECT COALESCE(SUM(LENGTH(chunk)), 0) FROM chunks WHERE sequence_chunks = sequences.id),
    total_chunk_count = (SELECT COUNT(*) FROM chunks WHERE sequence_chunks = sequences.id)
WHERE total_chunk_size IS NULL
   OR total_chunk_count IS NULL
   OR (total_chunk_size = 0 AND total_chunk_count = 0
       AND EXISTS (SELECT 1 FROM chunks WHERE sequence_chunks = sequences.id)))";

Error DeployTriggers(const Context& ctx, sqlrt::Driver& pool) {
  for (std::string_view statement : kTriggerStatements) {
    if (auto res = pool.Exec(ctx, statement, {}); !res) return Errorf("failed deploying trigger: {}", res.error());
  }
  return {};
}

std::string BackFillProgressLine(std::string_view path, std::chrono::nanoseconds elapsed, int64_t size) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  return fmt::format("migrating total_chunk_size and total_chunk_count in {} (elapsed: {}, db size: {} bytes)",
                     go_text::EscapeControls(path), go_text::FormatDuration(whole), size);
}

Error BackFillTotals(const Context& ctx, sqlrt::Driver& pool, const BackFillProgress& progress) {
  const auto start = Clock::now();
  // Capacity 1: the statement's thread never waits to hand over its result.
  Channel<Error> result(1);
  std::jthread statement([&] {
    auto res = pool.Exec(ctx, kBackFillStatement, {});
    (void)result.TrySend(res ? Error() : res.error());
  });
  // The wait ends with the statement only; the statement itself stops when
  // `ctx` ends, since the driver interrupts it.
  auto next_tick = start + progress.interval;
  Error err;
  for (;;) {
    auto [tick, cancel] = WithDeadline(Context::Background(), next_tick);
    Result<Error> done = result.Recv(tick);
    cancel();
    if (done) {
      err = std::move(*done);
      break;
    }
    log::I(BackFillProgressLine(progress.path, Clock::now() - start, progress.size ? progress.size() : 0));
    next_tick += progress.interval;
  }
  if (err) return Errorf("failed executing migration SQL: {}", err);
  log::I(fmt::format("migrated total_chunk_size and total_chunk_count for existing sequences in {}",
                     go_text::EscapeControls(progress.path)));
  return {};
}

}  // namespace vantrel::sqlite
