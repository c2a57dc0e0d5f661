// SPDX-License-Identifier: BSD-2-Clause
#include "driver/shared_pool.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/module_pin.h"
#include "support/settings.h"

namespace {

struct SharedPool {
  std::mutex lock;               // guards every field; held while workers start or stop
  std::condition_variable idle;  // the frame on the pool is done
  ThreadPool* pool = nullptr;
  unsigned size = 0;
  bool in_use = false;
  bool pinned = false;  // the module stays loaded once it has started threads
};

SharedPool& Shared() {
  static SharedPool shared;
  return shared;
}

// Under the lock, with no frame on the pool.
void DestroyLocked(SharedPool& shared) {
  DestroyThreadPool(shared.pool);
  shared.pool = nullptr;
  shared.size = 0;
}

}  // namespace

unsigned FrameThreadCount(int setting, unsigned cores) {
  const unsigned wanted = setting > 0 ? static_cast<unsigned>(setting) : cores;
  if (wanted == 0) return 1;  // the machine did not say
  return wanted < kMaxFrameThreads ? wanted : kMaxFrameThreads;
}

unsigned PrepareFrameThreads() {
  const unsigned threads =
      FrameThreadCount(ReadSetting(kThreads, 0), std::thread::hardware_concurrency());
  if (threads <= 1) return 1;
  SharedPool& shared = Shared();
  const std::lock_guard guard(shared.lock);
  if (shared.pool != nullptr) {
    // A pool of another size is replaced while no frame runs on it; a busy one is kept, and
    // frames of this sequence use it only when it is not larger than asked for.
    if (shared.size == threads || shared.in_use) return threads;
    DestroyLocked(shared);
  }
  if (!shared.pinned) {
    shared.pinned = PinThisModule();
    if (!shared.pinned) return 1;
  }
  shared.pool = CreateThreadPool(threads);
  if (shared.pool == nullptr) return 1;
  shared.size = ThreadPoolSize(shared.pool);
  return threads;
}

ThreadPool* LeaseSharedPool(unsigned threads) {
  if (threads <= 1) return nullptr;
  SharedPool& shared = Shared();
  // Never waits: while another thread starts or stops the workers the frame runs alone.
  const std::unique_lock guard(shared.lock, std::try_to_lock);
  if (!guard.owns_lock() || shared.pool == nullptr || shared.in_use || shared.size > threads) {
    return nullptr;
  }
  shared.in_use = true;
  return shared.pool;
}

void ReturnSharedPool() {
  SharedPool& shared = Shared();
  {
    const std::lock_guard guard(shared.lock);
    shared.in_use = false;
  }
  shared.idle.notify_all();
}

void StopSharedPool() {
  SharedPool& shared = Shared();
  std::unique_lock guard(shared.lock);
  shared.idle.wait(guard, [&] { return !shared.in_use; });
  if (shared.pool != nullptr) DestroyLocked(shared);
}

bool SharedPoolRunning() {
  SharedPool& shared = Shared();
  const std::lock_guard guard(shared.lock);
  return shared.pool != nullptr;
}
