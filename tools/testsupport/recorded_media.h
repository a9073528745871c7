// Reading back what a capture recorded, with the Linux ffprobe and ffmpeg
// (/usr/bin): a clip's video stream and container, and a still as raw RGB.
#pragma once

#include <filesystem>
#include <string>

#include "internal/base/error.h"

namespace stewdesk::testsupport {

// ffprobe's view of the first video stream and the container; all zero
// (and empty) when ffprobe cannot read the file.
struct ClipProbe {
  int width = 0, height = 0;
  int frames = 0;  // decoded frames; only with countFrames
  double duration = 0;
  std::string codec;      // "h264"
  std::string frameRate;  // as ffprobe writes it, "60/1"
};
// countFrames decodes the whole stream to count its frames.
ClipProbe ProbeClip(const std::filesystem::path& file, bool countFrames = false);

// A still as packed RGB (3 bytes a pixel), written to scratch on the way.
// Errors: "ffmpeg: <its message>", and "unexpected still size" when it is
// not width x height.
base::Result<std::string> ReadStillRGB(const std::filesystem::path& still, const std::filesystem::path& scratch,
                                       int width, int height);

}  // namespace stewdesk::testsupport
