// The hand-written schema of the four entities: their fields in column order,
// their edges and their indexes. The rest of the entity layer (descriptors,
// tables, registration) agrees with it.
#pragma once

#include <vector>

#include "pkg/entity/schema/field.h"

namespace vantrel::entity::schema {

// The largest description and tag, in bytes.
inline constexpr size_t kMaxTextLength = 65535;

// One measurement: 14 fields, id first; owns base times and sequences.
struct Measurement {
  static std::vector<Field> Fields();
  static std::vector<Edge> Edges();
  static std::vector<Index> Indexes() { return {}; }
};

// One base time of a measurement, at most one per type; the id is the
// default auto-increment integer.
struct BaseTime {
  static std::vector<Field> Fields();
  static std::vector<Edge> Edges();
  static std::vector<Index> Indexes();
};

// One sequence of a measurement; owns chunks.
struct Sequence {
  static std::vector<Field> Fields();
  static std::vector<Edge> Edges();
  static std::vector<Index> Indexes() { return {}; }
};

// One chunk of a sequence: an unsigned 64-bit id and opaque bytes.
struct Chunk {
  static std::vector<Field> Fields();
  static std::vector<Edge> Edges();
  static std::vector<Index> Indexes() { return {}; }
};

}  // namespace vantrel::entity::schema
