// The measurement client: the generic per-entity client with the edge queries of
// a record, and its place in Client and Tx, the member Measurement.
#pragma once

#include "pkg/entity/config.h"
#include "pkg/entity/entity_client.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_builders.h"
#include "pkg/entity/measurement_query.h"
#include "pkg/entity/measurement_record.h"

namespace vantrel::entity {

class BaseTimeQuery;
class SequenceQuery;

class MeasurementClient : public EntityClient<MeasurementTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's base times and sequences, on this client's configuration.
  BaseTimeQuery QueryBasetimes(const entity::Measurement& m) const;
  SequenceQuery QuerySequences(const entity::Measurement& m) const;
};

template <>
struct ClientMember<MeasurementTraits> {
  explicit ClientMember(const entity::config& c) : Measurement(c) {}
  MeasurementClient& get() { return Measurement; }

  MeasurementClient Measurement;
};

// Compiled once, in measurement_client.cpp.
VANTREL_ENTITY_CLIENT_TEMPLATES(extern template, Measurement);

}  // namespace vantrel::entity
