#include "internal/audit/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace stewdesk::audit {

void RunTasks(size_t count, unsigned threads, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  size_t workers = std::min<size_t>(std::max(1u, threads), count);
  if (workers == 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::mutex failureMu;
  std::exception_ptr failure;  // the first task's exception; guarded by failureMu
  auto work = [&] {
    try {
      for (size_t i = next++; i < count; i = next++) task(i);
    } catch (...) {
      next = count;  // the other threads take no new task
      std::lock_guard lock(failureMu);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  for (size_t w = 1; w < workers; ++w) {
    // Out of threads: the ones started (and this one) do all the work.
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

unsigned ThreadsFor(size_t frames) {
  constexpr size_t kFramesPerThread = 20000;  // about 6 minutes of replay
  if (frames < 2 * kFramesPerThread) return 1;
  unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>({8, hw, frames / kFramesPerThread}));
}

size_t ChunkFrames(size_t frames, size_t parts, size_t align) {
  size_t per = (frames + std::max<size_t>(parts, 1) - 1) / std::max<size_t>(parts, 1);
  per = (per + align - 1) / align * align;
  return std::max(per, align);
}

}  // namespace stewdesk::audit
