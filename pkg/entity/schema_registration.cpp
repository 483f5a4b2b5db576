#include "pkg/entity/schema_registration.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pkg/entity/descriptor.h"
#include "pkg/entity/entities.h"
#include "pkg/entity/schema/schema.h"
#include "platform/fatal.h"

namespace vantrel::entity {
namespace {

using schema::Field;

// The schema field of that name; a schema without it cannot run.
const Field& Named(const std::vector<Field>& fields, std::string_view name, std::string_view entity) {
  for (const Field& f : fields) {
    if (f.name == name) return f;
  }
  Fatal(fmt::format("entity: schema {} has no field {}", entity, name));
}

// Copies, by field name, the defaults and validators that the entity's
// descriptor registers out of its schema.
template <class E>
void RegisterEntity() {
  const EntityDescriptor& d = E::Descriptor();
  const std::vector<Field> fields = E::Schema::Fields();
  for (const FieldDescriptor& f : d.fields) {
    if (f.register_default == nullptr && f.register_validator == nullptr) continue;
    const Field& from = Named(fields, f.name, d.type_name);
    if (f.register_default != nullptr && !(from.default_value && f.register_default(*from.default_value))) {
      Fatal(fmt::format("entity: default of {}.{} is not of its field's type", d.type_name, f.name));
    }
    if (f.register_validator != nullptr) {
      if (from.validators.empty() || !from.validators[0]) {
        Fatal(fmt::format("entity: {}.{} has no validator", d.type_name, f.name));
      }
      f.register_validator(from.validators[0]);
    }
  }
}

std::once_flag registered;

}  // namespace

void RegisterSchemaValues() {
  std::call_once(registered, [] { ForEachEntity([]<class E>() { RegisterEntity<E>(); }); });
}

}  // namespace vantrel::entity
