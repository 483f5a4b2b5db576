// Names and rules of table base_times: label, table, columns, the owner edge,
// the type enumeration with its validator, the column check and the default
// that the start-up registration fills in.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string_view>

#include "pkg/entity/enum.h"
#include "pkg/entity/schema/enums.h"
#include "pkg/entity/type_list.h"

namespace vantrel::sqlrt {
class Selector;
}
namespace vantrel::entity {
struct EntityDescriptor;
class BaseTime;
struct BaseTimeTraits;
}  // namespace vantrel::entity
namespace vantrel::entity::schema {
struct BaseTime;
}

namespace vantrel::basetime {

inline constexpr std::string_view kLabel = "base_time";
inline constexpr std::string_view kTable = "base_times";

inline constexpr std::string_view kFieldID = "id";
inline constexpr std::string_view kFieldTime = "time";
inline constexpr std::string_view kFieldType = "type";
inline constexpr std::string_view kFieldUploaded = "uploaded";

// The owning measurement: the foreign-key column lies in base_times.
inline constexpr std::string_view kEdgeMeasurement = "measurement";
inline constexpr std::string_view kMeasurementTable = "base_times";
inline constexpr std::string_view kMeasurementInverseTable = "measurements";
inline constexpr std::string_view kMeasurementColumn = "measurement_basetimes";

struct TypeTag {
  static constexpr std::string_view kName = "basetime.Type";
  static constexpr std::string_view kPackage = "basetime";
  static constexpr std::string_view kField = "type";
  static constexpr std::span<const std::string_view> kValues = entity::schema::kBaseTimeTypes;
};
using Type = entity::Enum<TypeTag>;

// "basetime: invalid enum value for type field: %q" for a value outside the set.
Error TypeValidator(const Type& type);

// True for a column or foreign-key column of base_times (exact name).
bool ValidColumn(std::string_view column);

// Default of "uploaded"; set by the start-up registration.
extern bool DefaultUploaded;

// Adds sort terms to a query's selection.
using OrderOption = std::function<void(sqlrt::Selector&)>;

// The descriptor that drives the generic core for base times.
const entity::EntityDescriptor& Descriptor();

// What the entity list (pkg/entity/entities.h) knows of base times: the record, its
// traits, its hand-written schema, the enumeration types of its fields
// (alternatives of entity::Value) and the descriptor.
struct Entity {
  using Record = entity::BaseTime;
  using Traits = entity::BaseTimeTraits;
  using Schema = entity::schema::BaseTime;
  using Enums = entity::TypeList<Type>;
  static const entity::EntityDescriptor& Descriptor() { return basetime::Descriptor(); }
};

}  // namespace vantrel::basetime
