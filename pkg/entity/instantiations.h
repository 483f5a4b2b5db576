// The generic templates that each entity compiles once. Each list is stated
// here once and spelled twice through it: with `extern template` in the
// entity's headers, so no other file instantiates them, and with `template`
// in the entity's one .cpp that does; a template added to a list reaches
// both places.
//
//   VANTREL_ENTITY_RECORD_TEMPLATES(extern template, BaseTime);  // basetime_record.h
//   VANTREL_ENTITY_RECORD_TEMPLATES(template, BaseTime);         // basetime_client.cpp
//
// `E` is the record's name; its traits, builders and client are named after
// it (BaseTimeTraits, BaseTimeCreate, ...). Used inside namespace
// vantrel::entity, after the templates' declarations.
#pragma once

// The record's generic operations (pkg/entity/record.h).
#define VANTREL_ENTITY_RECORD_TEMPLATES(KW, E)                                                            \
  KW class RecordOps<E, E##Traits>;                                                                       \
  KW Result<std::vector<sqlrt::ScanHolder>> ScanValues<E##Traits>(const std::vector<std::string>&);       \
  KW Error AssignValues<E##Traits>(E&, const std::vector<std::string>&, std::vector<sqlrt::ScanHolder>&); \
  KW Result<Value> SelectedValue<E##Traits>(const E&, std::string_view);                                  \
  KW std::string RecordString<E##Traits>(const E&);                                                       \
  KW void UnwrapRecord<E##Traits>(E&)

// The change set and the create, update and delete builders.
#define VANTREL_ENTITY_WRITE_TEMPLATES(KW, E)           \
  KW class EntityMutation<E##Traits>;                   \
  KW class CreateBuilder<E##Create, E##Traits>;         \
  KW class CreateBulkBuilder<E##CreateBulk, E##Traits>; \
  KW class UpdateSetters<E##Update, E##Traits>;         \
  KW class UpdateBuilder<E##Update, E##Traits>;         \
  KW class UpdateSetters<E##UpdateOne, E##Traits>;      \
  KW class UpdateOneBuilder<E##UpdateOne, E##Traits>;   \
  KW class DeleteBuilder<E##Delete, E##Traits>;         \
  KW class DeleteOneBuilder<E##DeleteOne, E##Traits>

// The per-entity client.
#define VANTREL_ENTITY_CLIENT_TEMPLATES(KW, E) KW class EntityClient<E##Traits>

// The query, select and group-by builders.
#define VANTREL_ENTITY_QUERY_TEMPLATES(KW, E) \
  KW class QueryBuilder<E##Traits>;           \
  KW class SelectBuilder<E##Traits>;          \
  KW class GroupByBuilder<E##Traits>
