/*
 * Picks the VmHWM line, counted in kB, out of a /proc status file, and resets that mark through
 * clear_refs.
 */
#include "bench/child_run.h"

#include <fstream>

namespace vantrel::bench {

int64_t HighWaterMark(const std::string& status_path) {
  std::ifstream status(status_path);
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace vantrel::bench
