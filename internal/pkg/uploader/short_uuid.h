// The short forms of measurement and sequence UUIDs in the engine's log
// lines: the first 8 characters of the lower-case text, bare or between
// backquotes.
#pragma once

#include <string>

#include "platform/uuid.h"

namespace vantrel::uploader {

inline std::string Short8(const Uuid& id) { return id.String().substr(0, 8); }
inline std::string QuotedShort8(const Uuid& id) { return "`" + Short8(id) + "`"; }

}  // namespace vantrel::uploader
