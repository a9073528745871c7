#include "internal/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace stewdesk::base {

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

unsigned UsableCores() {
  static const unsigned cores = [] {
    unsigned n = detail::UsableCoresOfSystem();
    if (n == 0) n = std::thread::hardware_concurrency();
    return std::max(1u, n);
  }();
  return cores;
}

unsigned ThreadsForWork(size_t units, size_t perThread) {
  perThread = std::max<size_t>(perThread, 1);
  if (units < 2 * perThread) return 1;
  return static_cast<unsigned>(std::min<size_t>(UsableCores(), units / perThread));
}

size_t ChunkFrames(size_t items, size_t parts, size_t align) {
  size_t per = (items + std::max<size_t>(parts, 1) - 1) / std::max<size_t>(parts, 1);
  per = (per + align - 1) / align * align;
  return std::max(per, align);
}

}  // namespace stewdesk::base
