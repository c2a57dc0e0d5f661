// SPDX-License-Identifier: BSD-2-Clause
// A small pool of worker threads that runs the pieces of one frame's work on every core.
//
// The caller owns the pool and passes it in; one call at a time per pool (the calling thread
// takes part and waits). Workers wait for work by spinning briefly, then sleep.
#pragma once

struct ThreadPool;

// Starts threads - 1 worker threads (the calling thread is the last of them); threads >= 1.
// nullptr when the threads cannot be started.
ThreadPool* CreateThreadPool(unsigned threads);
// Joins the workers; nullptr is fine.
void DestroyThreadPool(ThreadPool* pool);
// The number of threads a call runs on, the caller included: 1 for nullptr.
unsigned ThreadPoolSize(const ThreadPool* pool);
// Calls task(context, i) once for every i in [0, count) on the pool's threads and the calling
// thread, taken dynamically; returns when all have returned. nullptr pool: all on the caller.
void RunOnPool(ThreadPool* pool, unsigned count, void (*task)(void* context, unsigned index),
               void* context);
// As RunOnPool, telling each call the thread it runs on: 0 for the calling thread, 1 to
// ThreadPoolSize(pool) - 1 for the workers, the same worker the same number in every job.
void RunOnPoolThreads(ThreadPool* pool, unsigned count,
                      void (*task)(void* context, unsigned index, unsigned thread), void* context);
