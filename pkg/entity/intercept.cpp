/*
 * Turns C++ types into the Go-style names that the query layer's error texts print. TypeNameOf
 * looks a type up in the table of Names(), which joins fixed scalar and list types with two
 * entries per entity, and falls back to the demangled C++ name. AnyTypeName deals with an empty
 * value first, then asks TypeNameOf.
 */
#include "pkg/entity/intercept.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "pkg/entity/descriptor.h"
#include "pkg/entity/entities.h"
#include "platform/uuid.h"

namespace vantrel::entity {
namespace {

template <class R>
void AddRecord(std::unordered_map<std::type_index, std::string>& names, std::string_view name) {
  names.emplace(typeid(std::vector<std::shared_ptr<R>>), fmt::format("[]*entity.{}", name));
  names.emplace(typeid(std::shared_ptr<R>), fmt::format("*entity.{}", name));
}

const std::unordered_map<std::type_index, std::string>& Names() {
  // Built on first use and never freed, so the table stays usable while other statics are
  // destroyed.
  static const auto* names = [] {
    auto* n = new std::unordered_map<std::type_index, std::string>{
        {typeid(std::vector<Uuid>), "[]uuid.UUID"},
        {typeid(std::vector<int64_t>), "[]int64"},
        {typeid(std::vector<uint64_t>), "[]uint64"},
        {typeid(std::vector<std::string>), "[]string"},
        {typeid(std::vector<double>), "[]float64"},
        {typeid(std::vector<bool>), "[]bool"},
        {typeid(int64_t), "int64"},
        {typeid(int), "int"},
        {typeid(std::string), "string"},
        {typeid(bool), "bool"},
    };
    ForEachEntity([n]<class E>() { AddRecord<typename E::Record>(*n, E::Descriptor().type_name); });
    return n;
  }();
  return *names;
}

}  // namespace

std::string TypeNameOf(const std::type_info& type) {
  const auto& names = Names();
  if (auto it = names.find(type); it != names.end()) return it->second;
  int status = 0;
  // Gives a malloc'ed buffer, or null on failure, so `out` copies the text before the free.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return out;
}

std::string AnyTypeName(const std::any& value) {
  // An empty any reports typeid(void), which would otherwise print as a C++ type.
  if (!value.has_value()) return "<nil>";
  return TypeNameOf(value.type());
}

Error UnexpectedQueryType(const Query& query) { return Errorf("unexpected query type {}", query.TypeName()); }

}  // namespace vantrel::entity
