#include "pkg/entity/schema_registration.h"

#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/schema/schema.h"
#include "pkg/entity/sequence/sequence.h"
#include "platform/fatal.h"

namespace vantrel::entity {
namespace {

using schema::Field;

// The field at `position`; a schema with fewer fields cannot run.
const Field& At(const std::vector<Field>& fields, size_t position, std::string_view entity) {
  if (position >= fields.size()) Fatal(fmt::format("entity: schema {} has no field {}", entity, position));
  return fields[position];
}

template <class T>
T DefaultAt(const std::vector<Field>& fields, size_t position, std::string_view entity) {
  const Field& f = At(fields, position, entity);
  const T* v = f.default_value ? std::get_if<T>(&*f.default_value) : nullptr;
  if (v == nullptr) Fatal(fmt::format("entity: default of {}.{} is not of its field's type", entity, f.name));
  return *v;
}

schema::TextValidator ValidatorAt(const std::vector<Field>& fields, size_t position, std::string_view entity) {
  const Field& f = At(fields, position, entity);
  if (f.validators.empty() || !f.validators[0]) Fatal(fmt::format("entity: {}.{} has no validator", entity, f.name));
  return f.validators[0];
}

void Register() {
  const std::vector<Field> bt = schema::BaseTime::Fields();
  basetime::DefaultUploaded = DefaultAt<bool>(bt, 2, "BaseTime");

  const std::vector<Field> m = schema::Measurement::Fields();
  measurement::DescriptionValidator = ValidatorAt(m, 3, "Measurement");
  measurement::TagValidator = ValidatorAt(m, 4, "Measurement");
  measurement::DefaultEnded = DefaultAt<bool>(m, 6, "Measurement");
  measurement::DefaultIDUploaded = DefaultAt<bool>(m, 8, "Measurement");
  measurement::DefaultEndedUploaded = DefaultAt<bool>(m, 10, "Measurement");
  measurement::DefaultTagUploaded = DefaultAt<bool>(m, 11, "Measurement");
  measurement::DefaultCompletedUploaded = DefaultAt<bool>(m, 12, "Measurement");

  const std::vector<Field> s = schema::Sequence::Fields();
  sequence::DefaultTotalDataPoints = DefaultAt<uint32_t>(s, 1, "Sequence");
  sequence::DefaultExpectedFinalSequenceNumber = DefaultAt<uint32_t>(s, 2, "Sequence");
}

std::once_flag registered;

}  // namespace

void RegisterSchemaValues() { std::call_once(registered, Register); }

}  // namespace vantrel::entity
