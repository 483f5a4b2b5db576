// The sequence client: the generic per-entity client with the edge queries of
// a record, and its place in Client and Tx, the member Sequence.
#pragma once

#include "pkg/entity/config.h"
#include "pkg/entity/entity_client.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/sequence_builders.h"
#include "pkg/entity/sequence_query.h"
#include "pkg/entity/sequence_record.h"

namespace vantrel::entity {

class MeasurementQuery;
class ChunkQuery;

class SequenceClient : public EntityClient<SequenceTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's owner and chunks, on this client's configuration.
  MeasurementQuery QueryMeasurement(const entity::Sequence& s) const;
  ChunkQuery QueryChunks(const entity::Sequence& s) const;
};

template <>
struct ClientMember<SequenceTraits> {
  explicit ClientMember(const entity::config& c) : Sequence(c) {}
  SequenceClient& get() { return Sequence; }

  SequenceClient Sequence;
};

// Compiled once, in sequence_client.cpp.
VANTREL_ENTITY_CLIENT_TEMPLATES(extern template, Sequence);

}  // namespace vantrel::entity
