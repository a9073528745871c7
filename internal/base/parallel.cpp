/*
 * Hands task indices to threads from one shared atomic counter, and works out the thread count and
 * chunk size for such a run.
 */
#include "internal/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace stewdesk::base {

unsigned UsableCoresOfSystem();  // parallel_posix.cpp / parallel_win32.cpp

void RunTasks(size_t count, unsigned threads, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  size_t workers = std::min<size_t>(std::max(1u, threads), count);
  if (workers == 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<size_t> next{0};
  // Each next++ yields a different index, so no task runs twice; once the indices run out, every
  // worker draws one past the end and stops.
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) task(i);
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

unsigned UsableCores() {
  static const unsigned cores = [] {
    unsigned n = UsableCoresOfSystem();
    if (n == 0) n = std::thread::hardware_concurrency();
    return std::max(1u, n);
  }();
  return cores;
}

unsigned ThreadsForWork(size_t units, size_t perThread) {
  perThread = std::max<size_t>(perThread, 1);
  // With perThread 4, 7 units stay on one thread and 10 units give at most 10 / 4 = 2.
  if (units < 2 * perThread) return 1;
  return static_cast<unsigned>(std::min<size_t>(UsableCores(), units / perThread));
}

size_t ChunkFrames(size_t items, size_t parts, size_t align) {
  // Both divisions round up: 100 items in 3 parts with align 8 give 34, then 40. align must not be
  // zero.
  size_t per = (items + std::max<size_t>(parts, 1) - 1) / std::max<size_t>(parts, 1);
  per = (per + align - 1) / align * align;
  return std::max(per, align);
}

}  // namespace stewdesk::base
