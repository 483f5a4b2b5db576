/*
 * Lists the sequences of a measurement and replaces one of them through the generated client. Both
 * commands take the project from the request context and the other UUIDs from the record, and give
 * Finish a request text with the same path values as the call.
 */
#include "pkg/corvane/command/sequence_commands.h"

#include <fmt/format.h>

#include "pkg/corvane/command/context_values.h"
#include "pkg/openapi/corvane/client.h"

namespace vantrel::command {

Error ListMeasurementSequences::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  return Finish(fmt::format("GET /v1/projects/{}/measurements/{}/sequences", project, measurement),
                api.MeasurementServiceMeasurementSequencesAPI.ListProjectMeasurementSequences(ctx, project, measurement)
                    .Execute());
}

Error ReplaceMeasurementSequences::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  std::string sequence = SequenceUUID.String();
  openapi::MeasurementSequenceGroupReplace body;
  // Presence decides, not the value: a count of 0 is sent as 0, while an unset one leaves its
  // field out of the body.
  if (ExpectedDataPoints) body.SetExpectedDataPoints(*ExpectedDataPoints);
  if (FinalSequenceNumber) body.SetFinalSequenceNumber(*FinalSequenceNumber);
  return Finish(fmt::format("PUT /v1/projects/{}/measurements/{}/sequences/{}", project, measurement, sequence),
                api.MeasurementServiceMeasurementSequencesAPI
                    .ReplaceProjectMeasurementSequence(ctx, project, measurement, sequence)
                    .MeasurementSequenceGroupReplace(std::move(body))
                    .Execute());
}

}  // namespace vantrel::command
