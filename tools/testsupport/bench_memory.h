// What the benchmarks read about this process's memory, and the file they
// generate removed when the process ends. Header only; linked into
// benchmarks, never into the program.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace stewdesk::testsupport {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 where that
// file or field does not exist.
inline long ProcessStatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}

// Starts the peak ("VmHWM:") afresh from the present resident size.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Removes the file when destroyed: held in a static beside the path.
struct RemoveAtExit {
  std::string path;
  ~RemoveAtExit() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace stewdesk::testsupport
