// Failures that no retry mends, told apart from the server's errors, in two
// reaches. A store failure is an error of the store itself: a store file or
// row that cannot be read, parsed or written (a full disk included); the
// engine ends the upload of that store with it. A measurement failure is
// data of one measurement that cannot be sent as it is (no base time of its
// own type, a base-time type the server has no mapping for, a chunk that
// does not decode, chunks its store counts but never lists); the engine
// gives up that measurement only. The engine's store-facing calls mark what
// they return; the error's text stays the cause's own, and an error that
// wraps a marked one stays marked.
//
//   if (Error err = db.Measurement()->Update(ctx, uuid, u)) return task::StoreFailure(err);
//   if (!base) return task::MeasurementFailure(Errorf("measurement `{}` has no base time", ...));
//   ...
//   if (Error store = task::FindStoreFailure(step_err)) ... end the upload with `store` ...
//   if (Error data = task::FindMeasurementFailure(step_err)) ... give up that measurement ...
#pragma once

#include "platform/error.h"

namespace vantrel::task {

// `err` marked as an error of the store; none for none.
Error StoreFailure(Error err);

// The marked error along the chain of `err` (a joined error included), or
// none when `err` holds no error of the store.
Error FindStoreFailure(const Error& err);

// `err` marked as data of one measurement that cannot be sent; none for none.
Error MeasurementFailure(Error err);

// The marked error along the chain of `err`, or none.
Error FindMeasurementFailure(const Error& err);

}  // namespace vantrel::task
