// The base-time client: the generic per-entity client with the edge queries of
// a record, and its place in Client and Tx, the member BaseTime.
#pragma once

#include "pkg/entity/basetime_builders.h"
#include "pkg/entity/basetime_query.h"
#include "pkg/entity/basetime_record.h"
#include "pkg/entity/config.h"
#include "pkg/entity/entity_client.h"
#include "pkg/entity/instantiations.h"

namespace vantrel::entity {

class MeasurementQuery;

class BaseTimeClient : public EntityClient<BaseTimeTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's owner, on this client's configuration.
  MeasurementQuery QueryMeasurement(const entity::BaseTime& bt) const;
};

template <>
struct ClientMember<BaseTimeTraits> {
  explicit ClientMember(const entity::config& c) : BaseTime(c) {}
  BaseTimeClient& get() { return BaseTime; }

  BaseTimeClient BaseTime;
};

// Compiled once, in basetime_client.cpp.
VANTREL_ENTITY_CLIENT_TEMPLATES(extern template, BaseTime);

}  // namespace vantrel::entity
