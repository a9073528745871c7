// Running ffmpeg for one recording, extraction or join.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/base/cancel.h"
#include "internal/base/error.h"

namespace stewdesk::capture {

// A runner without cancellation: the ffmpeg path and the arguments.
using RunFFmpegFunc = std::function<base::Status(const std::string& ffmpeg, const std::vector<std::string>& args)>;
// A runner bound to a cancellation.
using RunFFmpegContextFunc = std::function<base::Status(
    const base::CancelToken& ctx, const std::string& ffmpeg, const std::vector<std::string>& args)>;

// Runs ffmpeg as a child process, killed once ctx is cancelled. Once ctx is
// cancelled (or past its deadline) by the end, ctx's error is the result
// whatever ffmpeg did; otherwise a non-zero exit or a failed start is
// "ffmpeg failed (<reason>): <combined output, trimmed>", without the
// last part when ffmpeg printed nothing (it could not be started, say).
base::Status defaultRunFFmpegContext(const base::CancelToken& ctx, const std::string& ffmpeg,
                                     const std::vector<std::string>& args);

}  // namespace stewdesk::capture
