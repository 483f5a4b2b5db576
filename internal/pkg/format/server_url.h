// Server URLs as the format package offers them. The parser lies below, in
// pkg/url, so that the export-tree scanner can use it too.
#pragma once

#include "pkg/url/server_url.h"

namespace vantrel::format {

using url::kHostPattern;
using url::ParseServerURL;
using url::ServerURL;
using url::ValidateServerURL;

}  // namespace vantrel::format
