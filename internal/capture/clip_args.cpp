/*
 * Builds the ffmpeg arguments for one clip in a fixed order: global options, the capture input,
 * the duration, the filter chain, the encoder, and the output path last. The backend is settled
 * first, because it decides how the window rectangle is clamped and whether the region is chosen
 * by input options or by a crop filter. Captions become drawtext filters that sit after the scale,
 * so their positions and font sizes are in pixels of the finished picture.
 */
#include "internal/capture/clip_args.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/base/os.h"
#include "internal/base/text.h"
#include "internal/capture/captions.h"
#include "internal/capture/display.h"

namespace stewdesk::capture {
namespace {

struct CaptionStyle {
  int y;
  int fontSize;
  const char* color;
  const char* boxOpacity;
  int boxBorder;
};
// One row per caption line from the top down; the number of rows is also the limit on drawn lines.
constexpr CaptionStyle kCaptionStyles[] = {{16, 20, "white", "0.68", 8}, {50, 16, "#e6edf3", "0.62", 6}};

// With a known monitor, an origin other than 0,0 means it is not the primary one. Without monitor
// data only a negative position tells: X = -1280 gives true, X = 2000 gives false.
bool offPrimaryMonitor(const std::optional<kvsdk::WindowRect>& rect) {
  if (!rect || !bigEnoughToCapture(*rect)) return false;
  const kvsdk::WindowRect& r = *rect;
  if ((r.MonitorWidth > 0 || r.MonitorHeight > 0) && (r.MonitorX != 0 || r.MonitorY != 0)) return true;
  return r.MonitorWidth <= 0 && r.MonitorHeight <= 0 && (r.X < 0 || r.Y < 0);
}

std::string x11DisplayName() {
  std::string d = base::GetEnv("DISPLAY").value_or("");
  return d.empty() ? ":0" : d;
}

std::string joined(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

std::vector<std::string> captionFilters(const std::vector<std::string>& captionLines, const std::string& fontFile) {
  std::vector<std::string> out;
  if (base::TrimSpace(fontFile).empty() || captionLines.empty()) return out;
  const std::string font = escapeDrawtextPath(fontFile);
  for (const auto& line : captionLines) {
    std::string text = sanitizeCaptionLine(line);
    if (text.empty()) continue;
    if (out.size() == std::size(kCaptionStyles)) break;
    // Indexed by filters made so far, not by input line, so a line that sanitizes to nothing uses
    // up no style.
    const CaptionStyle& s = kCaptionStyles[out.size()];
    out.push_back(fmt::format(
        "drawtext=fontfile='{}':text='{}':x=16:y={}:fontsize={}:fontcolor={}:box=1:boxcolor=black@{}:boxborderw={}",
        font, escapeDrawtextText(text), s.y, s.fontSize, s.color, s.boxOpacity, s.boxBorder));
  }
  return out;
}

std::vector<std::string> BuildClipArgsWithCaption(const std::string& outputPath, const std::string& backendIn,
                                                  const std::string& encoderIn, int fps,
                                                  const std::optional<kvsdk::WindowRect>& rect, double durationSec,
                                                  const std::vector<std::string>& captionLines,
                                                  const std::string& fontFile) {
  std::string backend = backendIn.empty() ? "ddagrab" : backendIn;
  std::string encoder = (encoderIn.empty() || encoderIn == "auto") ? "libx264" : encoderIn;
  if (fps <= 0) fps = 30;
  // This must come before the two flags below, or the rectangle would be clamped and the input
  // built for the old backend.
  if (backend == "ddagrab" && offPrimaryMonitor(rect)) backend = "gdigrab";
  const bool ddagrab = backend == "ddagrab";
  const bool x11grab = backend == "x11grab";
  // Desktop duplication and X11 coordinates start at 0; the GDI desktop
  // reaches left of and above the primary monitor.
  const CaptureRect c = clampRectToMonitor(rect, !ddagrab && !x11grab);
  const std::string fpsText = std::to_string(fps);

  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};
  if (ddagrab) {
    args.insert(args.end(), {"-f", "lavfi", "-i", fmt::format("ddagrab=output_idx=0:framerate={}:draw_mouse=0", fps)});
  } else if (x11grab) {
    args.insert(args.end(), {"-f", "x11grab", "-framerate", fpsText, "-draw_mouse", "0"});
    std::string input = x11DisplayName();
    if (c.Usable) {
      args.insert(args.end(), {"-video_size", fmt::format("{}x{}", c.Width, c.Height)});
      input += fmt::format("+{},{}", c.X, c.Y);
    }
    args.insert(args.end(), {"-i", input});
  } else {
    args.insert(args.end(), {"-f", "gdigrab", "-framerate", fpsText, "-draw_mouse", "0"});
    if (c.Usable) {
      args.insert(args.end(), {"-offset_x", std::to_string(c.X), "-offset_y", std::to_string(c.Y), "-video_size",
                               fmt::format("{}x{}", c.Width, c.Height)});
    }
    args.insert(args.end(), {"-i", "desktop"});
  }
  args.insert(args.end(), {"-t", fmt::format("{:.2f}", durationSec)});
  if (x11grab) {
    // x11grab stamps frames with the wall clock, so ffmpeg guesses a rate
    // per clip (60 one time, 59.94 the next) and the clips get different
    // time bases, which the stream-copy join turns into a mashup several
    // times too long. A fixed output rate makes every clip alike.
    args.insert(args.end(), {"-r", fpsText});
  }

  std::vector<std::string> filters;
  if (ddagrab) {
    // ddagrab delivers frames in GPU memory; the filters after it need them in system memory.
    filters.insert(filters.end(), {"hwdownload", "format=bgra"});
    if (c.Usable) {
      // The duplicated frame starts at the monitor's corner, so desktop coordinates are made
      // relative to it; a window hanging over the left edge crops from 0.
      filters.push_back(fmt::format("crop={}:{}:{}:{}", c.Width, c.Height, std::max(0, c.X - rect->MonitorX),
                                    std::max(0, c.Y - rect->MonitorY)));
    }
  }
  // Only shrinks: 2560x1440 becomes 1920x1080, 1280x720 stays. The inner quotes keep the commas in
  // min() from ending the filter, and even sides are needed for yuv420p.
  filters.push_back("scale='min(1920,iw)':'min(1080,ih)':force_original_aspect_ratio=decrease:force_divisible_by=2");
  for (auto& f : captionFilters(captionLines, fontFile)) filters.push_back(std::move(f));
  filters.push_back("format=yuv420p");
  args.insert(args.end(), {"-vf", joined(filters, ',')});

  if (encoder == "h264_nvenc") {
    // A bit rate of 0 leaves the quality target -cq in charge, under the -maxrate cap added below.
    args.insert(args.end(), {"-c:v", "h264_nvenc", "-preset", "p4", "-rc", "vbr", "-cq", "26", "-b:v", "0"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "24"});
  }
  args.insert(args.end(), {"-maxrate", "4500k", "-bufsize", "9000k", "-movflags", "+faststart", outputPath});
  return args;
}

}  // namespace stewdesk::capture
