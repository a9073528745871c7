// The list file ffmpeg's concat demuxer joins the clips from.
#pragma once

#include <string>

namespace stewdesk::capture {

// One "file '<path>'" line (without the line feed) for a clip: the path
// relative to the output folder where possible, else absolute, with "/"
// separators and each apostrophe closed, escaped and reopened ('\'') so
// the quoted name cannot end early.
std::string concatListLine(const std::string& outDir, const std::string& clipPath);

}  // namespace stewdesk::capture
