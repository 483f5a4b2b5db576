// Deletion of measurements from the local store: measurements completed on
// the server, measurements that ended while still collecting once their data
// is sent, ended measurements with a validation in a chosen set, and, when
// the store grows beyond a size, as many as the store needs to fit it.
//
//   uploader::Vacuumer v{db, false, true, {}};
//   if (Error err = v.VacuumIncompleteMeasurement(ctx, m.UUID)) ...
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "internal/pkg/uploader/db_size_checker.h"
#include "pkg/model/database.h"
#include "pkg/model/schema/enums.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::uploader {

// Why a measurement leaves the store; shown in the debug line of a deletion.
using VacuumReason = std::string_view;
inline constexpr VacuumReason kVacuumReasonCompleted = "completed";
inline constexpr VacuumReason kVacuumReasonIncomplete = "incomplete";
inline constexpr VacuumReason kVacuumReasonInvalidMeasurement = "invalid measurement";

struct Vacuumer {
  std::shared_ptr<model::Database> DB;
  bool VacuumMeasurementCompleted = false;
  bool VacuumMeasurementIncomplete = false;
  // Ended measurements with one of these validations are deleted.
  std::unordered_set<schema::Validation> VacuumMeasurementValidations;

  // Deletes the measurement for `reason`; a failure is a store failure.
  Error VacuumMeasurement(const Context& ctx, const Uuid& measurement, VacuumReason reason) const;
  // Delete with the reason "completed" / "incomplete" when that switch is on;
  // otherwise nothing.
  Error VacuumCompletedMeasurement(const Context& ctx, const Uuid& measurement) const;
  Error VacuumIncompleteMeasurement(const Context& ctx, const Uuid& measurement) const;
  // Asks the store to delete measurements until it fits `size` bytes (by the
  // store's own policy).
  Error VacuumForSize(const Context& ctx, int64_t size) const;
  // A size checker on the same store.
  std::unique_ptr<DBSizeChecker> NewDBSizeChecker(bool limit_data_storage, int64_t capacity) const;
  // Returns free pages of a SQLite store to the file system.
  // Kept for completeness; unused by the command.
  Error PerformSQLiteVacuum(const Context& ctx) const;
};

}  // namespace vantrel::uploader
