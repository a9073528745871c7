// Splitting whole-file passes over threads. Every pass that uses this
// merges its partial results in an order-independent or keyed way, so the
// outcome is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace stewdesk::base {

// Runs task(0) .. task(count - 1), on up to `threads` threads (the calling
// thread included); returns when all are done.
void RunTasks(size_t count, unsigned threads, const std::function<void(size_t)>& task);

// Processor cores this process may run on (its affinity mask, so that a
// run under taskset or a job object sees its own share), at least 1.
unsigned UsableCores();

// Threads for `units` units of work when one thread should have at least
// `perThread` of them: 1 for small inputs, where starting threads costs
// more than it saves, else up to the usable cores.
unsigned ThreadsForWork(size_t units, size_t perThread);

// Items per chunk of `items` split into about `parts` chunks; a multiple
// of `align` so that per-bucket state never spans two chunks.
size_t ChunkFrames(size_t items, size_t parts, size_t align);

}  // namespace stewdesk::base
