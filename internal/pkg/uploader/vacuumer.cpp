/*
 * Removes measurements from the store behind DB, singly or by a size limit, and frees SQLite
 * pages. The completed and incomplete paths check their switch, then meet in VacuumMeasurement,
 * which deletes and logs; the size path leaves the choice to the store.
 */
#include "internal/pkg/uploader/vacuumer.h"

#include "internal/pkg/uploader/task/store_failure.h"
#include "pkg/log/log.h"

namespace vantrel::uploader {
namespace {

std::string QuotedM8(const Uuid& id) { return "`" + id.String().substr(0, 8) + "`"; }

}  // namespace

Error Vacuumer::VacuumMeasurement(const Context& ctx, const Uuid& measurement, VacuumReason reason) const {
  if (Error err = DB->Measurement()->Delete(ctx, measurement)) return task::StoreFailure(err);
  log::D("uploader vacuum measurement ", QuotedM8(measurement), " deleted due to `", reason, "`");
  return {};
}

Error Vacuumer::VacuumCompletedMeasurement(const Context& ctx, const Uuid& measurement) const {
  // A switch that is off counts as success, so the result alone doesn't tell a caller whether the
  // measurement is gone.
  if (!VacuumMeasurementCompleted) return {};
  return VacuumMeasurement(ctx, measurement, kVacuumReasonCompleted);
}

Error Vacuumer::VacuumIncompleteMeasurement(const Context& ctx, const Uuid& measurement) const {
  if (!VacuumMeasurementIncomplete) return {};
  return VacuumMeasurement(ctx, measurement, kVacuumReasonIncomplete);
}

Error Vacuumer::VacuumForSize(const Context& ctx, int64_t size) const {
  log::W("uploader vacuum database cleanup starting due to capacity limit");
  log::I("uploader vacuum to avoid automatic deletion, please remove unnecessary measurements or increase "
         "database size");
  // The store's error goes back as it is, without the StoreFailure step of VacuumMeasurement.
  return DB->DeleteToFitSize(ctx, size);
}

std::unique_ptr<DBSizeChecker> Vacuumer::NewDBSizeChecker(bool limit_data_storage, int64_t capacity) const {
  return std::make_unique<DBSizeChecker>(DB, limit_data_storage, capacity);
}

Error Vacuumer::PerformSQLiteVacuum(const Context& ctx) const {
  log::D("uploader vacuum performing SQLite VACUUM operation");
  constexpr std::string_view kStatement =
      "PRAGMA incremental_vacuum(1);PRAGMA incremental_vacuum(1);PRAGMA incremental_vacuum(1);"
      "PRAGMA incremental_vacuum(1);";
  if (Error err = DB->Executer(Uuid{})->Exec(ctx, kStatement, {})) {
    log::W("uploader vacuum database operation error: ", err.Message());
    return Errorf("SQLite vacuum error: {}", err);
  }
  log::T("uploader vacuum SQLite VACUUM operation completed");
  return {};
}

}  // namespace vantrel::uploader
