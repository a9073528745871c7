// How whole-replay passes of the audit are split over threads.
#pragma once

#include <cstddef>

#include "internal/base/parallel.h"

namespace stewdesk::audit {

using base::ChunkFrames;
using base::RunTasks;

// Threads for a replay of this many frames: 1 for short replays, where
// starting threads costs more than it saves, else up to the usable cores.
inline unsigned ThreadsFor(size_t frames) {
  constexpr size_t kFramesPerThread = 10000;  // about 3 minutes of replay
  return base::ThreadsForWork(frames, kFramesPerThread);
}

}  // namespace stewdesk::audit
