// The chunks of a store held against what the fake server received of
// them, for end-to-end tests: every chunk of every sequence once, in the
// store's order, and nothing else.
//
//   EXPECT_EQ(test::ChunksReceivedOtherwise(server.Api(), store), "");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/uuid.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_api.h"
#include "tests/support/sqlite_export.h"

namespace vantrel::test {

// The blobs of each sequence, in the store's order.
using ChunksBySequence = std::map<Uuid, std::vector<std::string>>;

ChunksBySequence ChunksOf(const JsonStore& store);
ChunksBySequence ChunksOf(const SqliteMeasurement& m);

// One line for each sequence of `want` whose chunks the server received
// otherwise ("sequence <uuid>: received 3 chunks, the store holds 5"); "" when
// it received them all once, in order.
std::string ChunksReceivedOtherwise(const FakeCorvaneApi& api, const Uuid& measurement, const ChunksBySequence& want);
std::string ChunksReceivedOtherwise(const FakeCorvaneApi& api, const JsonStore& store);
std::string ChunksReceivedOtherwise(const FakeCorvaneApi& api, const SqliteMeasurement& m);

}  // namespace vantrel::test
