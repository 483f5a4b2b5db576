/*
 * Opens and closes the registered resources through the parallel helper, with the Opened flag
 * deciding what each step does. A holder already in the wanted state is skipped without an error,
 * so closing twice is harmless.
 */
#include "pkg/daemon/resource.h"

#include <chrono>

#include "pkg/daemon/parallel.h"
#include "pkg/log/log.h"

namespace vantrel::daemon {

namespace {

Error OpenOne(const Context& ctx, ResourceHolder& h) {
  if (h.Opened) {
    log::D("resource ", h.Name, " is already opened");
    return {};
  }
  auto start = Clock::now();
  Error err = h.Resource->Open(ctx);
  // A failed open leaves the flag false, so the clean-up in ResourceManager::Open passes over this
  // resource.
  h.Opened = !err;
  log::D("resource ", h.Name, " consume ", Clock::now() - start, " to open");
  return err;
}

Error CloseOne(ResourceHolder& h) {
  if (!h.Opened) {
    log::D("resource ", h.Name, " is already closed");
    return {};
  }
  auto start = Clock::now();
  Error err = h.Resource->Close();
  h.Opened = false;
  log::D("resource ", h.Name, " consume ", Clock::now() - start, " to close");
  return err;
}

}  // namespace

std::vector<Error> ResourceManager::Open(const Context& ctx) {
  std::vector<Error> errs = DoParallel(Resources, [&ctx](ResourceHolder& h) { return OpenOne(ctx, h); });
  if (errs.empty()) return errs;
  // Runs after all opens have ended, so a resource that opened late is closed too.
  for (Error& e : Close()) errs.push_back(std::move(e));
  return errs;
}

std::vector<Error> ResourceManager::Close() {
  return DoParallel(Resources, [](ResourceHolder& h) { return CloseOne(h); });
}

}  // namespace vantrel::daemon
