// SPDX-License-Identifier: BSD-2-Clause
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
  std::condition_variable finished;  // the last index of a job returned, or the last worker left
  std::atomic<std::uint64_t> generation{0};
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> completed{0};     // indices of the job that have returned
  std::atomic<unsigned> done_workers{0};  // workers that have left the job
  bool stop = false;                      // under mutex
  // The current job, written before generation moves on.
  void (*task)(void*, unsigned, unsigned) = nullptr;
  void* context = nullptr;
  unsigned count = 0;
};

namespace {

// Long enough to catch the next frame's piece of work in a tight loop of calls, short enough
// not to burn a core between frames.
constexpr auto kSpin = std::chrono::microseconds(50);

// Spins until ready() or kSpin has passed; true when ready. Between rounds of checks it yields
// the core, so that on a busy machine a thread of the same job that has lost its core can take
// it instead of waiting behind the spin.
template <typename Ready>
bool SpinFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int i = 0; i < 256; ++i) {
      if (ready()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
    std::this_thread::yield();
  }
}

// Under the mutex, so that a caller about to sleep cannot miss it.
void Notify(ThreadPool& pool) {
  std::lock_guard lock(pool.mutex);
  pool.finished.notify_one();
}

// thread: 0 for the calling thread, 1 + the worker's place in workers for a worker.
void TakeIndices(ThreadPool& pool, unsigned thread) {
  for (;;) {
    const unsigned i = pool.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pool.count) return;
    pool.task(pool.context, i, thread);
    if (pool.completed.fetch_add(1, std::memory_order_acq_rel) + 1 == pool.count) Notify(pool);
  }
}

// Spins, then sleeps until ready().
template <typename Ready>
void WaitFor(ThreadPool& pool, Ready ready) {
  if (SpinFor(ready)) return;
  std::unique_lock lock(pool.mutex);
  pool.finished.wait(lock, ready);
}

void WorkerLoop(ThreadPool* pool, unsigned thread) {
  std::uint64_t seen = 0;
  for (;;) {
    const auto moved = [&] { return pool->generation.load(std::memory_order_acquire) != seen; };
    if (!SpinFor(moved)) {
      std::unique_lock lock(pool->mutex);
      pool->wake.wait(lock, [&] { return pool->stop || moved(); });
      if (pool->stop) return;
    }
    seen = pool->generation.load(std::memory_order_acquire);
    TakeIndices(*pool, thread);
    if (pool->done_workers.fetch_add(1, std::memory_order_acq_rel) + 1 == pool->workers.size()) {
      Notify(*pool);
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
    for (unsigned t = 1; t < threads; ++t) pool->workers.emplace_back(WorkerLoop, pool.get(), t);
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

void RunOnPoolThreads(ThreadPool* pool, unsigned count,
                      void (*task)(void* context, unsigned index, unsigned thread), void* context) {
  if (pool == nullptr || pool->workers.empty() || count <= 1) {
    for (unsigned i = 0; i < count; ++i) task(context, i, 0);
    return;
  }
  // Every worker has left the job before: none still reads its fields when they change. The
  // caller does not wait for that at the end of a job, only for its indices, so that a worker
  // that has lost its core delays the next job at most.
  const auto all_left = [&] {
    return pool->done_workers.load(std::memory_order_acquire) == pool->workers.size();
  };
  if (pool->generation.load(std::memory_order_relaxed) != 0) WaitFor(*pool, all_left);
  pool->task = task;
  pool->context = context;
  pool->count = count;
  pool->next.store(0, std::memory_order_relaxed);
  pool->completed.store(0, std::memory_order_relaxed);
  pool->done_workers.store(0, std::memory_order_relaxed);
  {
    std::lock_guard lock(pool->mutex);
    pool->generation.fetch_add(1, std::memory_order_release);
  }
  pool->wake.notify_all();
  TakeIndices(*pool, 0);
  WaitFor(*pool, [&] { return pool->completed.load(std::memory_order_acquire) == count; });
}

void RunOnPool(ThreadPool* pool, unsigned count, void (*task)(void* context, unsigned index),
               void* context) {
  struct Job {
    void (*task)(void*, unsigned);
    void* context;
  } job{task, context};
  RunOnPoolThreads(
      pool, count,
      [](void* c, unsigned index, unsigned) {
        const Job& j = *static_cast<const Job*>(c);
        j.task(j.context, index);
      },
      &job);
}
