// The rule by which every endpoint that takes a replay path from the page
// turns it into a real file: inside the active environment's replay folder
// (after resolving links on both sides), a regular ".rpy" file, not above
// the size limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/localui/http_types.h"

namespace stewdesk::localui {

struct Server;

// Kind of the error for a replay above the size limit (answered 413).
struct ReplayTooLarge : base::ErrorKind {
  int64_t SizeBytes = 0;
  int64_t LimitBytes = 0;
};
base::Error replayTooLargeError(int64_t size, int64_t limit);

// The absolute, link-free path of the requested replay. Errors:
// "replay_dir is not configured", "invalid replay_dir: %w", "replay_dir
// unavailable: %w", "replay_path is required", "replay_path must reside
// within replay_dir", "replay_path must point to a .rpy file", "replay file
// not found: %s" and the size error.
base::Result<std::string> resolveReplayPath(const Server& s, std::string_view requested);

// 413 for the size error, 400 for any other.
void writeReplayError(Response& resp, const base::Error& e);

}  // namespace stewdesk::localui
