/*
 * Turns command records into REST calls on one measurement. Each Exec takes the project UUID from
 * the request context and the measurement UUID from the record, and uses both in the generated
 * call and in the request text for errors. Commands that keep a reply end in Finish. The update
 * keeps none, so it wraps the error itself and has its own result hook.
 */
#include "pkg/corvane/command/measurement_commands.h"

#include <fmt/format.h>

#include "pkg/corvane/command/context_values.h"
#include "pkg/openapi/corvane/client.h"

namespace vantrel::command {
namespace {

// "<method> /v1/projects/<project>/measurements/<measurement><suffix>"
std::string MeasurementText(std::string_view method, const std::string& project, const std::string& measurement,
                            std::string_view suffix = "") {
  // With project p, measurement m and suffix "/end", the method "PUT" gives "PUT
  // /v1/projects/p/measurements/m/end".
  return fmt::format("{} /v1/projects/{}/measurements/{}{}", method, project, measurement, suffix);
}

}  // namespace

Error CreateMeasurement::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  // The qualifier is needed: inside this class the plain name EdgeUUID finds the data member,
  // which hides the function.
  std::string edge = command::EdgeUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  openapi::MeasCreate body = openapi::NewMeasCreate(BaseTime, BaseTypeType, edge, false);
  // Priority and base time name are set even at their defaults of 0 and empty, unlike the two
  // fields below.
  body.SetBasetimePriority(BaseTimePriority);
  body.SetBasetimeName(BaseTimeName);
  if (!Name.empty()) body.SetName(Name);
  if (!Description.empty()) body.SetDescription(Description);
  return Finish(MeasurementText("POST", project, measurement),
                api.MeasurementServiceMeasurementsAPI.CreateProjectMeasurementWithUUID(ctx, project, measurement)
                    .MeasCreate(std::move(body))
                    .Execute());
}

Error UpdateMeasurement::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  // When both fields are empty the request still goes out, with neither of them set in the body.
  openapi::ReplaceMeas body;
  if (!Name.empty()) body.SetName(Name);
  if (!Description.empty()) body.SetDescription(Description);
  openapi::ApiResponseResult r = api.MeasurementServiceMeasurementsAPI
                                     .UpdateProjectMeasurement(ctx, project, measurement)
                                     .ReplaceMeas(std::move(body))
                                     .Execute();
  // The rest of the result is dropped here; just its error goes on to the caller.
  return WrapCorvaneServerResponseError(MeasurementText("PUT", project, measurement), std::move(r.err));
}

// With a hook set, its return value replaces the error; with none set, the result is no error,
// whatever came in.
Error UpdateMeasurement::HookResult(Error err) {
  if (!ResultHooker) return {};
  return ResultHooker(std::move(err));
}

Error EndMeasurement::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  return Finish(MeasurementText("PUT", project, measurement, "/end"),
                api.MeasurementServiceMeasurementsAPI.EndProjectMeasurement(ctx, project, measurement).Execute());
}

Error CompleteMeasurement::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  return Finish(MeasurementText("PUT", project, measurement, "/complete"),
                api.MeasurementServiceMeasurementsAPI.CompleteProjectMeasurement(ctx, project, measurement).Execute());
}

Error GetMeasurement::Exec(const Context& ctx, openapi::APIClient& api) {
  std::string project = ProjectUUID(ctx).String();
  std::string measurement = MeasurementUUID.String();
  return Finish(MeasurementText("GET", project, measurement),
                api.MeasurementServiceMeasurementsAPI.GetProjectMeasurement(ctx, project, measurement).Execute());
}

}  // namespace vantrel::command
