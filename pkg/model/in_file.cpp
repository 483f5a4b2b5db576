#include "pkg/model/in_file.h"

#include <fmt/format.h>

#include "platform/go_text.h"

namespace vantrel::model {

Error InFile(const Error& err, const std::filesystem::path& path) {
  // A path from an export may hold any bytes: it reaches the terminal escaped.
  return Error::Wrap(err, fmt::format("{} (in {})", err, go_text::EscapeControls(path.string())));
}

}  // namespace vantrel::model
