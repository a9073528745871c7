// Splitting whole-replay passes over threads. Every pass that uses this
// merges its partial results in an order-independent or keyed way, so the
// outcome is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace stewdesk::audit {

// Runs task(0) .. task(count - 1), on up to `threads` threads (the calling
// thread included); returns when all are done. An exception of a task
// (such as std::bad_alloc) stops the hand-out of further tasks and is
// thrown again on the calling thread once every thread has ended.
void RunTasks(size_t count, unsigned threads, const std::function<void(size_t)>& task);

// Threads for a replay of this many frames: 1 for short replays, where
// starting threads costs more than it saves, else up to 8.
unsigned ThreadsFor(size_t frames);

// Frames per chunk of a replay split into about `parts` chunks; a multiple
// of `align` so that per-bucket state never spans two chunks.
size_t ChunkFrames(size_t frames, size_t parts, size_t align);

}  // namespace stewdesk::audit
