// SPDX-License-Identifier: BSD-2-Clause
// The worker threads every instance of the module codes its frames on: one pool per loaded
// module, started by the first begin that wants more than one thread and stopped by DRV_FREE or
// the close of the last instance, never from the module's load-time entry.
//
// The pool runs one frame at a time. A frame whose instance finds it busy (another instance's
// frame is on it, on another host thread) runs on its own thread alone; the coded bytes are the
// same either way, so instances on different host threads stay independent and never wait for
// one another.
#pragma once

#include "codec/thread_pool.h"

// The most threads a frame runs on, whatever the setting or the machine.
inline constexpr unsigned kMaxFrameThreads = 16;

// The threads a sequence runs on for a threads setting: 0 (or a negative value) one per core of
// cores, capped at kMaxFrameThreads, as is a positive count; at least 1.
unsigned FrameThreadCount(int setting, unsigned cores);

// The thread count of the profile's threads setting on this machine, with the shared pool
// started for it when that is above 1. 1 when the threads cannot be started.
unsigned PrepareFrameThreads();

// The pool for one frame of a sequence begun for threads threads, or null (the frame then runs on
// the calling thread): threads 1, no pool, a pool larger than threads, or the pool busy. A
// non-null lease is given back with ReturnSharedPool.
ThreadPool* LeaseSharedPool(unsigned threads);
void ReturnSharedPool();

// Joins the workers and frees the pool, after the frame running on it (if any) is done. Nothing
// to do when no pool runs. The next begin that wants threads starts a new one.
void StopSharedPool();

// Whether the pool's workers are running (for tests of its lifetime).
bool SharedPoolRunning();

// One frame's use of the shared pool, given back at the end of the scope.
class PoolLease {
 public:
  explicit PoolLease(unsigned threads) : pool_(LeaseSharedPool(threads)) {}
  ~PoolLease() {
    if (pool_ != nullptr) ReturnSharedPool();
  }
  PoolLease(const PoolLease&) = delete;
  PoolLease& operator=(const PoolLease&) = delete;
  ThreadPool* pool() const { return pool_; }

 private:
  ThreadPool* pool_;
};
