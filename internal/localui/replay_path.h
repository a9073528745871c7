// Turning a replay path named by the page into a real file inside the
// active environment's replay folder: never a file outside that folder,
// never anything but a regular ".rpy" file, never one above the size limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/localui/http_types.h"

namespace stewdesk::localui {

struct Server;

// The typed cause of a replay over the size limit (answered 413).
struct ReplayTooLargeError : base::ErrorKind {
  int64_t SizeBytes = 0;
  int64_t LimitBytes = 0;
};

// The absolute, link-free path of the requested replay, or the reason it
// is refused.
base::Result<std::string> resolveReplayPath(const Server& s, std::string_view requested);

// 413 for a replay over the size limit anywhere in the error's chain, 400
// for anything else.
void writeReplayError(Response& resp, const base::Error& e);
int replayErrorStatus(const base::Error& e);

}  // namespace stewdesk::localui
