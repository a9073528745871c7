// Finding ffmpeg and asking it what it can do: the H.264 encoder to use and
// the font for burned-in captions.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/cancel.h"
#include "internal/base/error.h"
#include "internal/capture/runner.h"

namespace stewdesk::capture {

// An explicit path (not trimmed) is returned when a file-system entry of
// that name exists, else "explicit ffmpeg not found: <path>". Without one:
// "ffmpeg" on the search path, then the platform's install locations, else
// "ffmpeg executable not found in PATH".
base::Result<std::string> ResolveFFmpeg(const std::string& explicitPath);

// How long one probe of ffmpeg may take; a probe past it counts as failed.
inline constexpr std::chrono::seconds kProbeTimeout{10};

// "h264_nvenc" when ffmpeg lists it and a one-frame test encode with it
// succeeds, else "libx264". Never fails and caches nothing; every probe is
// run by runner, bound to ctx and to kProbeTimeout.
std::string DetectEncoder(const base::CancelToken& ctx, ProcessRunner& runner, const std::string& ffmpeg);

// The font file for captions, or "" when ffmpeg cannot draw text (no
// "drawtext" filter, the probe failed or timed out) or no candidate font
// exists. The answer is cached per ffmpeg path for the life of the process
// (empty answers too), except when ctx was cancelled during the probe: an
// aborted probe says nothing about ffmpeg. The probe is run by runner.
// Safe for concurrent use.
std::string ResolveCaptionFont(const base::CancelToken& ctx, ProcessRunner& runner, const std::string& ffmpeg);

// Has runner run ffmpeg with args under ctx and a time limit; the combined
// output when it exited with status 0, else nullopt.
std::optional<std::string> probeFFmpeg(const base::CancelToken& ctx, ProcessRunner& runner,
                                       const std::string& ffmpeg, const std::vector<std::string>& args,
                                       std::chrono::steady_clock::duration limit);

// Forgets every cached caption font (tests).
void resetCaptionFontCache();

}  // namespace stewdesk::capture
