/*
 * Sends one base time to the server as a REST call and passes the outcome to Finish, which keeps
 * the reply or returns the failure.
 */
#include "pkg/corvane/command/base_time_commands.h"

#include <fmt/format.h>

#include "pkg/corvane/command/context_values.h"
#include "pkg/openapi/corvane/client.h"

namespace vantrel::command {

Error CreateBaseTime::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  // Text and call use the same two strings, so a server error names the UUIDs that were requested.
  return Finish(fmt::format("POST /v1/projects/{}/measurements/{}/basetimes", project, measurement),
                api.MeasurementServiceMeasurementBaseTimesAPI.CreateProjectMeasurementBaseTime(ctx, project, measurement)
                    .CreateMeasBaseTime(openapi::NewCreateMeasBaseTime(BaseTime.UTC(), BaseTimePriority, BaseTimeName, 0))
                    .Execute());
}

}  // namespace vantrel::command
