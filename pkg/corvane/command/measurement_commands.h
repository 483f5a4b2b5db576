// The commands on one measurement: create it under its own UUID, replace
// its name and description, end it, complete it, and read it back.
#pragma once

#include <cstdint>
#include <string>

#include "pkg/corvane/command/command.h"
#include "pkg/corvane/command/replies.h"
#include "pkg/openapi/corvane/model_measurement_base_time_type.h"
#include "platform/time.h"
#include "platform/uuid.h"

namespace vantrel::command {

// POST /v1/projects/{project}/measurements/{measurement}. The edge UUID sent
// is the one of the request context; the record's EdgeUUID is not sent.
class CreateMeasurement final : public ReplyCommand<openapi::Measurement> {
 public:
  Uuid EdgeUUID;
  Uuid MeasurementUUID;
  Time BaseTime;  // sent in the zone it carries
  openapi::MeasurementBaseTimeType BaseTypeType;
  int32_t BaseTimePriority = 0;
  std::string BaseTimeName;
  std::string Name;         // sent only when not empty
  std::string Description;  // sent only when not empty

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

// PUT /v1/projects/{project}/measurements/{measurement}: name and
// description, each only when not empty. Keeps no reply.
class UpdateMeasurement final : public Command {
 public:
  Uuid MeasurementUUID;
  std::string Name;
  std::string Description;
  ErrorHooker ResultHooker;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
  Error HookResult(Error err) override;
};

// PUT /v1/projects/{project}/measurements/{measurement}/end.
class EndMeasurement final : public ReplyCommand<openapi::SequenceSummary> {
 public:
  Uuid MeasurementUUID;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

// PUT /v1/projects/{project}/measurements/{measurement}/complete.
class CompleteMeasurement final : public ReplyCommand<openapi::Measurement> {
 public:
  Uuid MeasurementUUID;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

// GET /v1/projects/{project}/measurements/{measurement}.
class GetMeasurement final : public ReplyCommand<openapi::Measurement> {
 public:
  Uuid MeasurementUUID;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

}  // namespace vantrel::command
