#include "internal/app/vantrel/exec/version.h"

namespace vantrel::exec {

Error Version::Exec(const Context&) const {
  return Error::New("the corvane version command is not built yet");
}

}  // namespace vantrel::exec
