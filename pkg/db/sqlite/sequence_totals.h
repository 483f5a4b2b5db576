// The per-sequence chunk totals inside the file: the two triggers that keep
// total_chunk_size and total_chunk_count current on every chunk insert and
// delete, and the back-fill that computes them once for rows written without
// the triggers. Both run on the connection pool itself, never traced.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"

namespace vantrel::sqlite {

inline constexpr std::string_view kInsertTrigger = "trg_chunks_insert_update_sequence_size";
inline constexpr std::string_view kDeleteTrigger = "trg_chunks_delete_update_sequence_size";

// The two trigger statements, in the order they are run. Each creates its
// trigger only when no trigger of that name exists.
extern const std::array<std::string_view, 2> kTriggerStatements;

// The one UPDATE of sequences that fills NULL totals, and both-zero totals
// of a sequence that has chunks, from the sequence's chunks.
extern const std::string_view kBackFillStatement;

// Runs the trigger statements in order; the first failure ends the step
// with "failed deploying trigger: <cause>".
Error DeployTriggers(const Context& ctx, sqlrt::Driver& pool);

// How the back-fill reports its progress; the real values are the store's.
struct BackFillProgress {
  std::string path;                      // DBPath, for the log lines
  std::function<int64_t()> size;         // the store's current size (0 when unknown)
  std::chrono::milliseconds interval{10000};
};

// Runs the back-fill statement under `ctx` on a thread of its own and logs
// a progress line at every interval until it ends; a failure is "failed
// executing migration SQL: <cause>". A success logs the completion line.
Error BackFillTotals(const Context& ctx, sqlrt::Driver& pool, const BackFillProgress& progress);

// "migrating total_chunk_size and total_chunk_count in <path> (elapsed:
// <elapsed cut to whole seconds>, db size: <size> bytes)", the path's
// control characters escaped.
std::string BackFillProgressLine(std::string_view path, std::chrono::nanoseconds elapsed, int64_t size);

}  // namespace vantrel::sqlite
