// Resources of the frame: things that are opened when the frame starts and
// closed when it stops. The manager opens and closes all of them in parallel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::daemon {

class Resource {
 public:
  virtual ~Resource() = default;
  virtual Error Close() = 0;
  virtual Error Open(const Context& ctx) = 0;
};

// One registered resource. A caller that has opened the resource itself sets
// Opened: the frame then does not open it again but still closes it.
struct ResourceHolder {
  std::shared_ptr<daemon::Resource> Resource;
  std::string Name;  // used in log lines
  bool Opened = false;
};

class ResourceManager {
 public:
  std::vector<ResourceHolder> Resources;

  // Opens every resource not yet opened, in parallel. When any open fails,
  // closes every opened resource at once and returns the open errors
  // followed by the close errors; empty on success.
  std::vector<Error> Open(const Context& ctx);
  // Closes every opened resource, in parallel; a resource whose close failed
  // is marked closed all the same. Returns the close errors.
  std::vector<Error> Close();
};

}  // namespace vantrel::daemon
