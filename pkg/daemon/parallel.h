// Runs one step per resource holder, each in a thread of its own.
#pragma once

#include <functional>
#include <vector>

#include "pkg/daemon/resource.h"

namespace vantrel::daemon {

// Runs `step` on every holder at once, waits for all of them and returns the
// failures in the order in which they happened (not holder order). Each step
// touches only its own holder.
std::vector<Error> DoParallel(std::vector<ResourceHolder>& holders,
                              const std::function<Error(ResourceHolder&)>& step);

}  // namespace vantrel::daemon
