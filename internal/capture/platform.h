// The few facts of clip capture that differ between Windows and Linux:
// where ffmpeg and caption fonts are looked for, which desktop grabber is
// the default, and how an executable is found on the search path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stewdesk::capture {

// The platform's default capture backend: "ddagrab" on Windows, "x11grab"
// on Linux.
std::string DefaultCaptureBackend();

// The executable search: a hit on PATH (with the platform's executable
// extensions) as a path, or nullopt. A name with a path separator is not
// searched.
std::optional<std::string> lookPath(std::string_view name);

// Fixed ffmpeg install locations tried after the search path, in order.
std::vector<std::string> ffmpegInstallCandidates();

// Caption font files tried in order once ffmpeg is known to draw text.
std::vector<std::string> captionFontCandidates();

}  // namespace stewdesk::capture
