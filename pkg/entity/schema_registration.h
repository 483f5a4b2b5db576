// The start-up registration: copies the field defaults and length validators
// that the descriptors mark as registered out of the hand-written schema into
// the per-entity packages, field by field name, once per process, before the
// first client exists (every Client constructor calls it).
#pragma once

namespace vantrel::entity {

void RegisterSchemaValues();

}  // namespace vantrel::entity
