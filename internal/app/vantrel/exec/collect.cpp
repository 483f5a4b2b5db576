/*
 * Gathers the databases of a run from two sources into one list. The work directory is searched
 * once, after the last zip is unpacked, so exports spread over several zips are seen as one tree.
 * The first failure ends the collection, and files already unpacked stay in the work directory.
 */
#include "internal/app/vantrel/exec/collect.h"

#include "internal/app/vantrel/exec/unzip.h"

namespace vantrel::exec {

Result<std::vector<separated::DBMeta>> CollectDatabases(const std::vector<std::string>& zips,
                                                        const std::string& work_dir,
                                                        const std::string& upload_directory) {
  std::vector<separated::DBMeta> dbs;
  if (!upload_directory.empty()) {
    Result<std::vector<separated::DBMeta>> found = separated::FindDB(upload_directory);
    if (!found) return Fail(Errorf("failed loading databases from '{}': {}", upload_directory, found.error()));
    dbs = std::move(*found);
  }
  // Zips share one target directory, so the order of the arguments decides the order in which
  // their files are written.
  for (const std::string& zip : zips) {
    if (Error err = UnzipInWorkDir(zip, work_dir)) return Fail(Errorf("failed to unzip '{}': {}", zip, err));
  }
  // Runs even without zips, so databases already lying in the work directory are found too.
  Result<std::vector<separated::DBMeta>> found = separated::FindDB(work_dir);
  if (!found) return Fail(Errorf("failed loading databases: {}", found.error()));
  dbs.insert(dbs.end(), found->begin(), found->end());
  return dbs;
}

}  // namespace vantrel::exec
