#include "pkg/model/in_file.h"

#include <fmt/format.h>

namespace vantrel::model {

Error InFile(const Error& err, const std::filesystem::path& path) {
  return Error::Wrap(err, fmt::format("{} (in {})", err, path.string()));
}

}  // namespace vantrel::model
