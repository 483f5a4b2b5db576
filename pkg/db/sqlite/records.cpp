/*
 * Converts loaded entity records into model records, and a model base-time type into its entity
 * form. toSchemaMeasurement handles a whole measurement, passing its loaded edges through
 * toBaseTime and toSchemaSequence and its validation through toSchemaMeasurementValidation. A
 * failure in any of these parts makes the whole conversion fail, so callers get a complete record
 * or an error. The functions keep no state between calls.
 */
#include "pkg/db/sqlite/records.h"

#include <array>

#include <fmt/format.h>

#include "platform/fatal.h"

namespace vantrel::sqlite {

namespace {

// A stored validation missing from this list makes its measurement unreadable, so a new value has
// to be added here too.
constexpr std::array<schema::Validation::Constant, 4> kValidations = {
    schema::kValidationValid, schema::kValidationTrashed, schema::kValidationRemoved, schema::kValidationBroken};
constexpr std::array<schema::BaseTimeType::Constant, 5> kBaseTimeTypes = {
    schema::kBaseTimeTypePeripheralRtc, schema::kBaseTimeTypeEdgeRtc, schema::kBaseTimeTypeNtp,
    schema::kBaseTimeTypeGps, schema::kBaseTimeTypeManual};

}  // namespace

Result<schema::Validation> toSchemaMeasurementValidation(const measurement::Validation& v) {
  for (schema::Validation::Constant c : kValidations) {
    if (v.String() == c.text) return schema::Validation(c);
  }
  return Fail(Errorf("unexpected value for measurement.Validation: {}", v.String()));
}

// Fatal ends the process, so no value is needed after the loop.
basetime::Type toEntityBaseTimeType(const schema::BaseTimeType& t) {
  for (schema::BaseTimeType::Constant c : kBaseTimeTypes) {
    if (t == c) return basetime::Type{t.String()};
  }
  Fatal(fmt::format("unexpected schema.BaseTimeType: {}", t.String()));
}


Result<schema::BaseTime> toBaseTime(const entity::BaseTime& b) {
  // Despite its name, the parser reports an unknown text as an error, which is then wrapped with
  // its place, as in "base_times row 1: column type: unexpected base time type: gps".
  Result<schema::BaseTimeType> type = schema::MustParseBaseTimeType(b.Type.String());
  if (!type) return Fail(Errorf("{} row {}: column {}: {}", basetime::kTable, b.ID, basetime::kFieldType, type.error()));
  return schema::BaseTime{
      .ID = b.ID, .BaseTime = vantrel::Time::FromUnixNano(b.Time).Local(), .BaseTimeType = *type, .Uploaded = b.Uploaded};
}

schema::Sequence toSchemaSequence(const entity::Sequence& s) {
  return schema::Sequence{.UUID = s.ID,
                          .TotalDataPoints = s.TotalDataPoints,
                          .ExpectedFinalSequenceNumber = s.ExpectedFinalSequenceNumber,
                          .UploadMethod = schema::UploadMethod(s.UploadMethod.String()),
                          .TotalChunkSize = s.TotalChunkSize,
                          .TotalChunkCount = s.TotalChunkCount};
}

// Base times are converted before the validation is checked, so a record with both a bad base-time
// type and a bad validation reports the base time.
Result<schema::Measurement> toSchemaMeasurement(const entity::Measurement& m) {
  schema::Measurement out;
  // Edges that were not loaded are empty here, so the result looks the same as for a measurement
  // that has no such rows.
  out.BaseTimes.reserve(m.Edges.Basetimes.size());
  for (const auto& b : m.Edges.Basetimes) {
    Result<schema::BaseTime> bt = toBaseTime(*b);
    if (!bt) return Fail(bt.error());
    out.BaseTimes.push_back(std::move(*bt));
  }
  out.Sequences.reserve(m.Edges.Sequences.size());
  for (const auto& s : m.Edges.Sequences) out.Sequences.push_back(toSchemaSequence(*s));
  Result<schema::Validation> validation = toSchemaMeasurementValidation(m.Validation);
  if (!validation) {
    return Fail(Errorf("{} row {}: column {}: {}", measurement::kTable, m.ID.String(), measurement::kFieldValidation,
                       validation.error()));
  }
  out.UUID = m.ID;
  out.EdgeUUID = m.EdgeUUID;
  out.Name = m.Name;
  out.Description = m.Description;
  // Unlike the type of a base time, this text and the collection state are taken over without a
  // check against their sets.
  out.BaseTimeType = schema::BaseTimeType(m.BaseTimeType.String());
  out.Ended = m.Ended;
  out.CollectionState = schema::CollectionState(m.CollectionState.String());
  out.Status = schema::UploadingStatus{.IDUploaded = m.IDUploaded,
                                       .NameAndDescriptionUploaded = m.NameAndDescriptionUploaded,
                                       .EndedUploaded = m.EndedUploaded,
                                       .TagUploaded = m.TagUploaded,
                                       .CompletedUploaded = m.CompletedUploaded};
  out.Validation = *validation;
  return out;
}

}  // namespace vantrel::sqlite
