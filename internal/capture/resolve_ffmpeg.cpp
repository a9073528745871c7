#include <filesystem>

#include "internal/capture/platform.h"
#include "internal/capture/tools.h"

namespace stewdesk::capture {

base::Result<std::string> ResolveFFmpeg(const std::string& explicitPath) {
  // Paths are UTF-8 text; u8path keeps a non-ASCII name (a user's home
  // folder, say) intact on Windows, where a plain path reads the ANSI code
  // page.
  std::error_code ec;
  if (!explicitPath.empty()) {
    if (std::filesystem::exists(std::filesystem::u8path(explicitPath), ec)) return explicitPath;
    return base::Fail("explicit ffmpeg not found: " + explicitPath);
  }
  if (auto found = lookPath("ffmpeg")) return *found;
  for (const auto& c : ffmpegInstallCandidates()) {
    if (std::filesystem::exists(std::filesystem::u8path(c), ec)) return c;
  }
  return base::Fail("ffmpeg executable not found in PATH");
}

}  // namespace stewdesk::capture
