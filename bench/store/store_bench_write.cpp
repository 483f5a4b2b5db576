// The write scenarios of the store benchmark: chunks inserted through the
// bulk create builder, sequences updated one by one through the update-one
// builder (update and read-back in one transaction, as the store does it),
// chunks deleted through the delete builder in id lists; beside each, the
// same statements prepared once and run through the C API.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/store/store_bench.h"
#include "pkg/entity/chunk/where.h"
#include "platform/fatal.h"

namespace vantrel::bench {
namespace {

const Context kCtx = Context::Background();

// The best time of each step over the rounds, starting from infinity so that the first round is
// taken as it is.
struct Times {
  double insert = std::numeric_limits<double>::infinity();
  double update = std::numeric_limits<double>::infinity();
  double remove = std::numeric_limits<double>::infinity();

  // Each step keeps its own minimum: rounds of 5, 1, 2 and 4, 2, 3 seconds leave 4, 1, 2, a mix of
  // both.
  void Keep(const Times& t) {
    insert = std::min(insert, t.insert);
    update = std::min(update, t.update);
    remove = std::min(remove, t.remove);
  }
};

// One measurement and its sequences, written directly and not timed.
std::vector<Uuid> Owners(sqlite3* db, size_t sequences) {
  // The measurement goes in before its sequences because foreign keys are enforced. One
  // transaction around all inserts spares a commit per sequence. The ids are returned in insertion
  // order, and the update steps walk them in that order.
  const Uuid m = Uuid::New();
  RawExec(db, "BEGIN");
  RawStatement(db, "INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) VALUES (?, ?, 'GPS', 0)")
      .Run({m, m});
  RawStatement seq(db, "INSERT INTO sequences (id, total_data_points, expected_final_sequence_number, upload_method, "
                       "measurement_sequences) VALUES (?, 0, 0, 'Auto', ?)");
  std::vector<Uuid> ids;
  ids.reserve(sequences);
  for (size_t i = 0; i < sequences; ++i) {
    ids.push_back(Uuid::New());
    seq.Run({ids.back(), m});
  }
  RawExec(db, "COMMIT");
  return ids;
}

std::string InsertText(size_t rows) {
  // Needs at least one row, as the first group is written unconditionally: 3 rows give (?, ?), (?,
  // ?), (?, ?). RETURNING hands back the new ids, which the delete step needs.
  std::string sql = "INSERT INTO \"chunks\" (\"chunk\", \"sequence_chunks\") VALUES (?, ?)";
  for (size_t i = 1; i < rows; ++i) sql += ", (?, ?)";
  return sql + " RETURNING \"id\"";
}

std::string DeleteText(size_t ids) {
  // One placeholder per id, so 3 ids give IN (?, ?, ?). A statement fits only lists of the length
  // it was built for.
  std::string sql = "DELETE FROM \"chunks\" WHERE \"chunks\".\"id\" IN (?";
  for (size_t i = 1; i < ids; ++i) sql += ", ?";
  return sql + ")";
}

Times EntitySide(const StoreOptions& o, const sqlrt::Bytes& blob) {
  // Each call works on a new file, so no round inherits rows from an earlier one. The owners are
  // written before the clock starts. The steps must stay in this order, because the deletes use
  // the ids that the inserts collect.
  BenchFile file("entity.db");
  entity::Client& client = file.Client();
  const std::vector<Uuid> owners = Owners(file.Raw(), o.sequences);
  Times t;
  std::vector<uint64_t> ids;
  ids.reserve(o.chunks);
  t.insert = Seconds([&] {
    for (size_t start = 0, b = 0; start < o.chunks; start += o.batch, ++b) {
      // The last bulk takes what is left: 2500 chunks in batches of 1000 make bulks of 1000, 1000
      // and 500.
      const size_t n = std::min(o.batch, o.chunks - start);
      std::vector<entity::ChunkCreate> builders;
      builders.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        // A whole bulk belongs to one sequence and the bulks go round the owners in turn. With 100
        // bulks and 10000 sequences, only the first 100 sequences receive chunks.
        builders.push_back(client.Chunk.Create().SetChunk(blob).SetSequenceID(owners[b % owners.size()]));
      }
      auto records = client.Chunk.CreateBulk(std::move(builders)).Save(kCtx);
      if (!records) Fatal(records.error().Message());
      for (const auto& r : *records) ids.push_back(r->ID);
    }
  });
  t.update = Seconds([&] {
    for (size_t i = 0; i < owners.size(); ++i) {
      // The loop index serves as the new value, so the rows get different numbers; the direct side
      // writes the same ones.
      Error err = client.Sequence.UpdateOneID(owners[i]).SetTotalDataPoints(static_cast<uint32_t>(i)).Exec(kCtx);
      if (err) Fatal(err.Message());
    }
  });
  t.remove = Seconds([&] {
    // Goes through the collected ids in insertion order; the last list may be shorter than the
    // others.
    for (size_t start = 0; start < ids.size(); start += o.delete_batch) {
      const size_t end = std::min(ids.size(), start + o.delete_batch);
      auto n = client.Chunk.Delete()
                   .Where(chunk::IDIn(std::vector<uint64_t>(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                                            ids.begin() + static_cast<std::ptrdiff_t>(end))))
                   .Exec(kCtx);
      if (!n) Fatal(n.error().Message());
    }
  });
  return t;
}

// Mirrors EntitySide step by step on a file of its own, with the same owners per bulk and the same
// batch limits, so that the times can be compared.
Times DirectSide(const StoreOptions& o, const sqlrt::Bytes& blob) {
  BenchFile file("direct.db");
  sqlite3* db = file.Raw();
  const std::vector<Uuid> owners = Owners(db, o.sequences);
  Times t;
  std::vector<uint64_t> ids;
  ids.reserve(o.chunks);
  t.insert = Seconds([&] {
    // Prepared inside the timed function, so the cost of preparing counts for the direct side, but
    // only once per step.
    RawStatement full(db, InsertText(o.batch));
    for (size_t start = 0, b = 0; start < o.chunks; start += o.batch, ++b) {
      const size_t n = std::min(o.batch, o.chunks - start);
      sqlrt::Args args;
      args.reserve(2 * n);
      for (size_t i = 0; i < n; ++i) {
        args.emplace_back(blob);
        args.emplace_back(owners[b % owners.size()]);
      }
      auto collect = [&](sqlite3_stmt* s) { ids.push_back(static_cast<uint64_t>(sqlite3_column_int64(s, 0))); };
      // Only a full batch matches the placeholders of the kept statement. A shorter last batch
      // gets a statement of its own, prepared for that single run.
      if (n == o.batch) {
        full.Run(args, collect);
      } else {
        RawStatement(db, InsertText(n)).Run(args, collect);
      }
    }
  });
  t.update = Seconds([&] {
    // IMMEDIATE takes the write lock at the start of the transaction instead of at the first
    // write. The four statements are prepared before the loop, so an iteration only binds and
    // steps them.
    RawStatement begin(db, "BEGIN IMMEDIATE");
    RawStatement update(db, "UPDATE \"sequences\" SET \"total_data_points\" = ? WHERE \"sequences\".\"id\" = ?");
    RawStatement read(db,
                      "SELECT \"sequences\".\"id\", \"sequences\".\"total_data_points\", "
                      "\"sequences\".\"expected_final_sequence_number\", \"sequences\".\"upload_method\", "
                      "\"sequences\".\"total_chunk_size\", \"sequences\".\"total_chunk_count\" FROM \"sequences\" "
                      "WHERE \"sequences\".\"id\" = ?");
    RawStatement commit(db, "COMMIT");
    for (size_t i = 0; i < owners.size(); ++i) {
      begin.Run({});
      update.Run({static_cast<int64_t>(i), owners[i]});
      // Checks that the id matched exactly one row; an UPDATE that matches nothing is no error to
      // SQLite.
      if (sqlite3_changes(db) != 1) Fatal("store bench: no sequence updated");
      std::string method;
      // Reads the row back before the commit, inside the same transaction. The text is copied out,
      // so the direct side also pays for fetching a value.
      read.Run({owners[i]}, [&](sqlite3_stmt* s) {
        method.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
        (void)sqlite3_column_int64(s, 1);
      });
      commit.Run({});
    }
  });
  t.remove = Seconds([&] {
    RawStatement full(db, DeleteText(o.delete_batch));
    for (size_t start = 0; start < ids.size(); start += o.delete_batch) {
      const size_t end = std::min(ids.size(), start + o.delete_batch);
      sqlrt::Args args(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.begin() + static_cast<std::ptrdiff_t>(end));
      // As with the inserts, a shorter last list cannot use the kept statement, whose placeholder
      // count is fixed.
      if (end - start == o.delete_batch) {
        full.Run(args);
      } else {
        RawStatement(db, DeleteText(end - start)).Run(args);
      }
    }
  });
  return t;
}

}  // namespace

void RunWriteScenarios(const StoreOptions& o) {
  // Built once and shared by both sides and all rounds, so making the data is not timed. A size of
  // 4 KiB gives 4096 equal bytes.
  const sqlrt::Bytes blob(std::string(o.chunk_kib * 1024, '\x5a'));
  Times entity, direct;
  for (int round = 0; round < o.rounds; ++round) {
    // Alternate which side goes first, so that neither always meets a warm
    // or a cold file system.
    if (round % 2 == 0) {
      direct.Keep(DirectSide(o, blob));
      entity.Keep(EntitySide(o, blob));
    } else {
      entity.Keep(EntitySide(o, blob));
      direct.Keep(DirectSide(o, blob));
    }
  }
  // Printed only after the last round, since the best times are known only then. Inserts and
  // deletes count chunks, not statements, as operations.
  PrintFigure({fmt::format("insert chunks of {} KiB, bulks of {}", o.chunk_kib, o.batch), o.chunks, entity.insert,
               direct.insert});
  PrintFigure({"update sequences one by one (with read-back)", o.sequences, entity.update, direct.update});
  PrintFigure({fmt::format("delete chunks, {} ids per statement", o.delete_batch), o.chunks, entity.remove,
               direct.remove});
}

}  // namespace vantrel::bench
