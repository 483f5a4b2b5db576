/*
 * Asks the server which of the given measurements are in its trash, by way of the generated
 * client.
 */
#include "pkg/corvane/command/trashed_commands.h"

#include <fmt/format.h>

#include "pkg/corvane/command/context_values.h"
#include "pkg/openapi/corvane/client.h"

namespace vantrel::command {

Error ListTrashedMeasurements::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::vector<std::string> uuids;
  uuids.reserve(MeasurementUUIDs.size());
  for (const Uuid& id : MeasurementUUIDs) uuids.push_back(id.String());
  // The request text names just the path, so the uuid and limit values do not show in a server
  // error.
  return Finish(fmt::format("GET /v1/projects/{}/trashed_measurements", project),
                api.MeasurementServiceTrashedMeasurementsAPI.ListProjectTrashedMeasurements(ctx, project)
                    .Uuid(std::move(uuids))
                    .Limit(Limit)
                    .Execute());
}

}  // namespace vantrel::command
