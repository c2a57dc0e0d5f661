// SPDX-License-Identifier: BSD-2-Clause
// How a run shares its threads and its memory bound out: frame workers, each coding or decoding
// whole frames with its own codec session and buffers, and the codec's threads per frame
// (the `threads` setting of each session the workers begin). Frames go in parallel as far as
// the key-frame chain and the memory bound allow; the threads left over split each frame. The
// codec module has one set of threads, which one frame at a time uses (a frame that finds it
// busy runs on its caller's thread alone): with several workers, the frame on it can have all
// the threads the other workers leave, so that every thread is at work, where the bound has
// room for the scratch the codec's sessions hold to split frames.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

// The jobs the pipeline keeps in flight for a number of workers: one in work per worker, half as
// many again done or queued around them, one being made and one being taken.
inline std::size_t JobsInFlight(int workers) {
  const auto w = static_cast<std::size_t>(workers);
  return w + w / 2 + 2;
}

// The jobs in flight when each is a whole chain of delta frames (its parts made one after the
// other would otherwise fill the pool): one per worker and the one being written.
inline std::size_t ChainsInFlight(int workers) {
  return static_cast<std::size_t>(workers) + 1;
}

// Batches of independent frames hold about this much (at least one frame): large pictures go one
// at a time, so few bytes wait in flight, small ones a few together.
inline constexpr std::uint64_t kKeyFrameBatchBytes = 8ull << 20;

// The part of a run's memory bound left to the pipeline: the rest of the process (its streams,
// the writer's own picture, the allocator's slack) holds some too.
inline std::uint64_t PipelineBudget(std::uint64_t bound) {
  const std::uint64_t rest = std::min<std::uint64_t>(bound / 8, 32ull << 20);
  return bound - rest;
}

struct WorkSplit {
  int frame_workers = 1;
  int frame_threads = 1;  // the codec's threads per frame
};

// threads: all the run may use (at least 1). independent: units of work that can run at once
// (0: no limit known). worker_bytes: the buffers one worker holds (its codec sessions included);
// job_bytes: the smallest job; jobs: the jobs in flight for a number of workers. The workers and
// their jobs in flight fit budget; at least one. split_frame_bytes: what a worker's codec
// sessions hold more when the codec splits their frames. When it is given, the frame threads
// are those the other workers leave (frame_workers - 1 + frame_threads is threads) where it
// fits in budget beside them, and 1 where it does not; without it, an even share of threads.
WorkSplit SplitWork(int threads, std::uint64_t independent, std::uint64_t worker_bytes,
                    std::uint64_t job_bytes, std::uint64_t budget,
                    std::size_t (*jobs)(int) = JobsInFlight,
                    std::optional<std::uint64_t> split_frame_bytes = std::nullopt);
