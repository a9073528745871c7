/*
 * Linux answers to the platform questions. Both candidate lists are returned unchecked:
 * ResolveFFmpeg and ResolveCaptionFont walk them and take the first file that exists, so order is
 * preference.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "internal/base/os.h"
#include "internal/capture/platform.h"

namespace stewdesk::capture {

std::string DefaultCaptureBackend() { return "x11grab"; }

std::optional<std::string> lookPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string path = base::GetEnv("PATH").value_or("");
  size_t start = 0;
  // The <= gives the end of the string its own pass: "/usr/bin:" searches /usr/bin, then the
  // current folder, and an empty or unset PATH searches the current folder alone.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";  // an empty entry means the current folder
    std::string candidate = dir + "/" + std::string(name);
    struct stat st{};
    // S_ISREG rules out folders, which usually carry execute bits too; stat follows symbolic
    // links, so a linked program counts.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> ffmpegInstallCandidates() { return {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"}; }

std::vector<std::string> captionFontCandidates() {
  return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
          "/usr/share/fonts/TTF/DejaVuSans.ttf"};
}

}  // namespace stewdesk::capture
