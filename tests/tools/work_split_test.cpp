// SPDX-License-Identifier: BSD-2-Clause
// Frame workers and the codec's threads per frame: as many workers as there are threads, units of
// work that can run at once and room in the memory bound for their buffers and jobs (at least
// one); the threads left over go into each frame. Where the caller says what split frames hold
// in the codec's sessions, the frame on the codec's threads gets every thread the other workers
// leave when that fits the bound, and no worker splits its frames when it does not.
#include "tools/pipeline/work_split.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kMB = 1ull << 20;

struct SplitCase {
  const char* name;
  int threads;
  std::uint64_t independent;
  std::uint64_t worker_bytes, job_bytes, budget;
  int workers, frame_threads;
};

TEST(WorkSplit, WorkersFitTheUnitsAndTheBoundTheRestSplitsFrames) {
  const SplitCase cases[] = {
      {"room for all", 8, 0, 10 * kMB, 5 * kMB, 1024 * kMB, 8, 1},
      {"one thread", 1, 0, 10 * kMB, 5 * kMB, 1024 * kMB, 1, 1},
      {"one chain: every thread in the frame", 8, 1, 10 * kMB, 5 * kMB, 1024 * kMB, 1, 8},
      {"three chains", 8, 3, 10 * kMB, 5 * kMB, 1024 * kMB, 3, 2},
      // 4 workers: 4 x 20 + 8 jobs x 10 = 160 MB; 5 would need 5 x 20 + 9 x 10 = 190 MB.
      {"the bound caps the workers", 8, 0, 20 * kMB, 10 * kMB, 160 * kMB, 4, 2},
      // A 16384x16384 picture: one worker's buffers alone pass the bound; still one worker.
      {"buffers larger than the bound", 4, 0, 3500 * kMB, 1536 * kMB, 1024 * kMB, 1, 4},
      {"threads not a multiple", 15, 0, 10 * kMB, 5 * kMB, 1024 * kMB, 15, 1},
      {"fifteen threads, two units", 15, 2, 10 * kMB, 5 * kMB, 1024 * kMB, 2, 7},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkSplit split =
        SplitWork(c.threads, c.independent, c.worker_bytes, c.job_bytes, c.budget);
    EXPECT_EQ(split.frame_workers, c.workers);
    EXPECT_EQ(split.frame_threads, c.frame_threads);
    EXPECT_LE(split.frame_workers * split.frame_threads, c.threads);
    if (split.frame_workers > 1) {
      EXPECT_LE(
          split.frame_workers * c.worker_bytes + JobsInFlight(split.frame_workers) * c.job_bytes,
          c.budget);
    }
  }
}

struct LeftoverCase {
  const char* name;
  int threads;
  std::uint64_t independent;
  std::uint64_t split_frame_bytes, budget;
  int workers, frame_threads;
};

TEST(WorkSplit, TheFrameOnTheCodecsThreadsGetsWhatTheOtherWorkersLeaveWhereItFits) {
  // Workers of 10 MB, jobs of 5 MB.
  const LeftoverCase cases[] = {
      {"one chain", 15, 1, 30 * kMB, 1024 * kMB, 1, 15},
      {"two chains", 15, 2, 30 * kMB, 1024 * kMB, 2, 14},
      {"five chains", 15, 5, 30 * kMB, 1024 * kMB, 5, 11},
      {"eight workers of eight threads", 8, 0, 30 * kMB, 1024 * kMB, 8, 1},
      {"fifteen threads, eight units", 15, 8, 30 * kMB, 1024 * kMB, 8, 8},
      // 3 workers: 3 x 10 + 6 jobs x 5 = 60 MB, and 3 x 30 more for split frames: 150 MB.
      {"the split frames fit exactly", 8, 3, 30 * kMB, 150 * kMB, 3, 6},
      {"no room for split frames: none split", 8, 3, 30 * kMB, 149 * kMB, 3, 1},
  };
  for (const LeftoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkSplit split = SplitWork(c.threads, c.independent, 10 * kMB, 5 * kMB, c.budget,
                                      JobsInFlight, c.split_frame_bytes);
    EXPECT_EQ(split.frame_workers, c.workers);
    EXPECT_EQ(split.frame_threads, c.frame_threads);
  }
}

}  // namespace
