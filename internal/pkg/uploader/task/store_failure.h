// Errors of the store itself, told apart from the server's: a store file or
// row that cannot be read, parsed or written (a full disk included), or
// data of the export that cannot be sent as it is. No retry mends them, so
// the engine ends the upload of that store with the error. The engine's
// store-facing calls mark what the store returns; the error's text stays the
// store's own, and an error that wraps a marked one stays marked.
//
//   if (Error err = db.Measurement()->Update(ctx, uuid, u)) return task::StoreFailure(err);
//   ...
//   if (Error store = task::FindStoreFailure(step_err)) ... end the upload with `store` ...
#pragma once

#include "platform/error.h"

namespace vantrel::task {

// `err` marked as an error of the store; none for none.
Error StoreFailure(Error err);

// The marked error along the chain of `err` (a joined error included), or
// none when `err` holds no error of the store.
Error FindStoreFailure(const Error& err);

}  // namespace vantrel::task
