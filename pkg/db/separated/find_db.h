// Finds the databases of an unpacked export tree: root / escaped server URL /
// project UUID / either a ".db" SQLite file or a JSON-file store directory
// named by its UTC creation time (YYYYMMDD_HHMMSS.mmm).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::separated {

// One database found in an export tree.
struct DBMeta {
  std::string Path;       // root and the three names joined
  std::string ServerUrl;  // "<scheme>://<host>[:<port>]"
  Uuid ProjectUuid;
  bool IsDir = false;     // a JSON-file store; else a SQLite file
};

// Every database under root, ordered by server, project and entry name.
// Entries of other shapes are skipped (logged at debug level); a server
// directory whose name is no escaped server URL, a project directory whose
// name is no UUID, or a listing error ends the scan with no result.
Result<std::vector<DBMeta>> FindDB(const std::string& root);

// The server URL of a server directory's name: the first "+" stands for
// "://", the first "#" for the ":" before the port.
Result<std::string> UnescapeServerURL(std::string_view name);

// True for a name of the form YYYYMMDD_HHMMSS.mmm that is a valid date and
// time of day.
bool IsStoreTimestamp(std::string_view name);

}  // namespace vantrel::separated
