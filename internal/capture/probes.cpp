/*
 * Finds out what a given ffmpeg can do by running it, and chooses the encoder and caption font
 * from the answers. Both choices go through probeFFmpeg, which bounds each run in time and folds
 * every failure into nullopt, so callers get a fallback instead of an error. Only the font choice
 * is remembered, per ffmpeg path, under a mutex.
 */
#include <filesystem>
#include <map>
#include <mutex>

#include "internal/capture/platform.h"
#include "internal/capture/tools.h"

namespace stewdesk::capture {
namespace {

std::mutex fontCacheMu;
std::map<std::string, std::string> fontCache;  // ffmpeg path -> font; guarded by fontCacheMu

// One frame of a small black picture through the encoder to the null
// muxer: proves the encoder works here, not merely that ffmpeg lists it.
const std::vector<std::string> kNvencTestArgs = {
    "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=256x256:r=30",
    "-frames:v", "1", "-c:v", "h264_nvenc", "-f", "null", "-"};

}  // namespace

std::optional<std::string> probeFFmpeg(const base::CancelToken& ctx, ProcessRunner& runner,
                                       const std::string& ffmpeg, const std::vector<std::string>& args,
                                       std::chrono::steady_clock::duration limit) {
  // The limit applies to a token derived from ctx, so a slow probe times out without cancelling
  // the caller's whole run.
  base::CancelToken probeCtx = ctx.WithTimeout(limit);
  auto out = runner.Output(probeCtx, ffmpeg, args);
  if (!out || probeCtx.IsCancelled()) return std::nullopt;
  return std::move(*out);
}

std::string DetectEncoder(const base::CancelToken& ctx, ProcessRunner& runner, const std::string& ffmpeg) {
  auto listed = probeFFmpeg(ctx, runner, ffmpeg, {"-hide_banner", "-encoders"}, kProbeTimeout);
  if (!listed || listed->find("h264_nvenc") == std::string::npos) return "libx264";
  // Reached only when the name is listed, which spares the trial encode otherwise; a failed or
  // timed-out trial falls back to libx264.
  if (!probeFFmpeg(ctx, runner, ffmpeg, kNvencTestArgs, kProbeTimeout)) return "libx264";
  return "h264_nvenc";
}

std::string ResolveCaptionFont(const base::CancelToken& ctx, ProcessRunner& runner, const std::string& ffmpeg) {
  {
    // The lock covers just the lookup and is released before ffmpeg runs, so a slow probe blocks
    // no other caller. Two threads may therefore probe the same ffmpeg at once; the later result
    // overwrites the earlier.
    std::lock_guard lock(fontCacheMu);
    if (auto it = fontCache.find(ffmpeg); it != fontCache.end()) return it->second;
  }
  std::string font;
  auto filters = probeFFmpeg(ctx, runner, ffmpeg, {"-hide_banner", "-filters"}, kProbeTimeout);
  if (filters && filters->find("drawtext") != std::string::npos) {
    for (const auto& c : captionFontCandidates()) {
      std::error_code ec;
      auto st = std::filesystem::status(std::filesystem::u8path(c), ec);
      if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st)) {
        font = c;
        break;
      }
    }
  }
  if (ctx.IsCancelled()) return font;  // the probe was cut short; ask again next time
  std::lock_guard lock(fontCacheMu);
  // An empty font is stored as well, so an ffmpeg without drawtext is not asked again until the
  // cache is reset.
  fontCache[ffmpeg] = font;
  return font;
}

void resetCaptionFontCache() {
  std::lock_guard lock(fontCacheMu);
  fontCache.clear();
}

}  // namespace stewdesk::capture
