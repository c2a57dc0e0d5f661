// The pool: workers wait on a job generation counter, spinning for a few tens of microseconds
// and then sleeping on a condition variable; indices are taken with one atomic counter.
#include "codec/thread_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

struct ThreadPool {
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake;      // a new job or the stop
  std::condition_variable finished;  // the last worker left the job
  std::atomic<std::uint64_t> generation{0};
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> done_workers{0};
  bool stop = false;  // under mutex
  // The current job, written before generation moves on.
  void (*task)(void*, unsigned) = nullptr;
  void* context = nullptr;
  unsigned count = 0;
};

namespace {

// Long enough to catch the next frame's piece of work in a tight loop of calls, short enough
// not to burn a core between frames.
constexpr auto kSpin = std::chrono::microseconds(50);

// Spins until ready() or kSpin has passed; true when ready.
template <typename Ready>
bool SpinFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int i = 0; i < 256; ++i) {
      if (ready()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

void TakeIndices(ThreadPool& pool) {
  for (;;) {
    const unsigned i = pool.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pool.count) return;
    pool.task(pool.context, i);
  }
}

void WorkerLoop(ThreadPool* pool) {
  std::uint64_t seen = 0;
  for (;;) {
    const auto moved = [&] { return pool->generation.load(std::memory_order_acquire) != seen; };
    if (!SpinFor(moved)) {
      std::unique_lock lock(pool->mutex);
      pool->wake.wait(lock, [&] { return pool->stop || moved(); });
      if (pool->stop) return;
    }
    seen = pool->generation.load(std::memory_order_acquire);
    TakeIndices(*pool);
    if (pool->done_workers.fetch_add(1, std::memory_order_acq_rel) + 1 == pool->workers.size()) {
      // Under the mutex, so that a caller about to sleep cannot miss it.
      std::lock_guard lock(pool->mutex);
      pool->finished.notify_one();
    }
  }
}

}  // namespace

ThreadPool* CreateThreadPool(unsigned threads) {
  if (threads == 0) return nullptr;
  std::unique_ptr<ThreadPool> pool(new (std::nothrow) ThreadPool);
  if (!pool) return nullptr;
  try {
    pool->workers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) pool->workers.emplace_back(WorkerLoop, pool.get());
  } catch (const std::exception&) {
    DestroyThreadPool(pool.release());
    return nullptr;
  }
  return pool.release();
}

void DestroyThreadPool(ThreadPool* pool) {
  if (pool == nullptr) return;
  {
    std::lock_guard lock(pool->mutex);
    pool->stop = true;
  }
  pool->wake.notify_all();
  for (std::thread& worker : pool->workers) worker.join();
  delete pool;
}

unsigned ThreadPoolSize(const ThreadPool* pool) {
  return pool == nullptr ? 1 : static_cast<unsigned>(pool->workers.size()) + 1;
}

void RunOnPool(ThreadPool* pool, unsigned count, void (*task)(void* context, unsigned index),
               void* context) {
  if (pool == nullptr || pool->workers.empty() || count <= 1) {
    for (unsigned i = 0; i < count; ++i) task(context, i);
    return;
  }
  pool->task = task;
  pool->context = context;
  pool->count = count;
  pool->next.store(0, std::memory_order_relaxed);
  pool->done_workers.store(0, std::memory_order_relaxed);
  {
    std::lock_guard lock(pool->mutex);
    pool->generation.fetch_add(1, std::memory_order_release);
  }
  pool->wake.notify_all();
  TakeIndices(*pool);
  // Every worker checks in, so none still reads the job when the next one is written.
  const auto all_done = [&] {
    return pool->done_workers.load(std::memory_order_acquire) == pool->workers.size();
  };
  if (!SpinFor(all_done)) {
    std::unique_lock lock(pool->mutex);
    pool->finished.wait(lock, all_done);
  }
}
