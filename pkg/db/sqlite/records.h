// Entity records of the SQLite store turned into the measurement model's
// records and back. Records take stored texts unchanged; a stored validation
// or base-time type outside its set has no model value, and its conversion
// is an error naming the table's row, the column and the value.
#pragma once

#include "pkg/entity/basetime_record.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/sequence_record.h"
#include "pkg/model/schema/schema.h"
#include "platform/error.h"

namespace vantrel::sqlite {

// Base times first, then sequences, in the order loaded; the tag is never
// read and ReadyToUploadNameAndDescription is always false.
Result<schema::Measurement> toSchemaMeasurement(const entity::Measurement& m);

// The time column as that many nanoseconds after the Unix epoch, shown in
// the local zone of the process.
Result<schema::BaseTime> toBaseTime(const entity::BaseTime& b);

// Texts unchanged, absent totals for NULL.
schema::Sequence toSchemaSequence(const entity::Sequence& s);

// "unexpected value for measurement.Validation: <value>" outside the four.
Result<schema::Validation> toSchemaMeasurementValidation(const measurement::Validation& v);

// Stops the process for a type outside the five; nothing in the tool passes
// one.
basetime::Type toEntityBaseTimeType(const schema::BaseTimeType& t);


}  // namespace vantrel::sqlite
