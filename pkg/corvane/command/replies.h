// The reply models the commands keep, declared here so that the command
// headers stay light; include the model headers of pkg/openapi/corvane to
// read them.
#pragma once

namespace vantrel::openapi {
class Edge;
class GetVersion200Response;
class MeasBaseTime;
class Measurement;
class MeasurementSequenceGroup;
class MeasurementSequenceGroups;
class SequenceSummary;
class TrashedMeasurements;
class User;
}  // namespace vantrel::openapi
