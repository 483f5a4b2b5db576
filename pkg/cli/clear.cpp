#include "pkg/cli/clear.h"

#include <unistd.h>

#include "platform/console/clear.h"

namespace vantrel::cli {

void Clear() { (void)console::Clear(STDOUT_FILENO); }

}  // namespace vantrel::cli
