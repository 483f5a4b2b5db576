#include "internal/app/vantrel/exec/upload.h"

namespace vantrel::exec {

Error Upload::Exec(const Context&, std::vector<std::string>) const {
  return Error::New("uploading is not built yet");
}

}  // namespace vantrel::exec
