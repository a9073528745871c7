// The yardstick of the reader benchmarks: the time `cat FILE > /dev/null`
// takes, read the same way (128 KiB pieces, page cache warm), so that a
// benchmark can report its time as a multiple of merely reading the file.
// Header only; linked into benchmarks, never into the program.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace stewdesk::testsupport {

// Best of `runs` reads of the whole file, in seconds; 0 when it cannot be read.
inline double CatSeconds(const std::string& path, int runs = 5) {
  std::vector<char> buf(128 << 10);
  double best = 0;
  for (int r = 0; r < runs; ++r) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const auto t0 = std::chrono::steady_clock::now();
    while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fclose(f);
    best = r == 0 ? s : std::min(best, s);
  }
  return best;
}

}  // namespace stewdesk::testsupport
