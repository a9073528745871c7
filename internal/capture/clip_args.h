// The complete ffmpeg argument list that records one clip: the desktop
// region of the simulator's window for a fixed time, scaled to at most
// 1920x1080, with up to two burned-in caption lines, encoded as H.264 MP4.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/kvsdk/window_rect.h"

namespace stewdesk::capture {

// Backends: "ddagrab" (desktop duplication of output 0; the default when
// empty), "gdigrab" (the GDI desktop), "x11grab" (the X display named by
// DISPLAY). A "ddagrab" recording of a window off the primary monitor
// falls back to "gdigrab", since duplication reads output 0 only. Encoder
// "h264_nvenc", anything else means libx264. fps of 0 or less means 30.
// rect absent (or too small) records the whole screen. x11grab clips get
// a fixed output rate so that clips join cleanly. Captions are drawn
// only with a non-blank font file. The list excludes the ffmpeg path.
std::vector<std::string> BuildClipArgsWithCaption(const std::string& outputPath, const std::string& backend,
                                                  const std::string& encoder, int fps,
                                                  const std::optional<kvsdk::WindowRect>& rect, double durationSec,
                                                  const std::vector<std::string>& captionLines,
                                                  const std::string& fontFile);

// The drawtext filters for the caption lines (at most two non-empty
// lines after sanitizing), empty without a font or lines.
std::vector<std::string> captionFilters(const std::vector<std::string>& captionLines, const std::string& fontFile);

}  // namespace stewdesk::capture
