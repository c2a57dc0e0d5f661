// Frame workers and the codec's threads per frame: as many workers as there are threads, units of
// work that can run at once and room in the memory bound for their buffers and jobs (at least
// one); the threads the other workers leave go into the frame on the codec's threads.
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
      // One frame at a time runs on the codec's threads: 2 workers' frames alone, 6 on them.
      {"three chains", 8, 3, 10 * kMB, 5 * kMB, 1024 * kMB, 3, 6},
      // 4 workers: 4 x 20 + 8 jobs x 10 = 160 MB; 5 would need 5 x 20 + 9 x 10 = 190 MB.
      {"the bound caps the workers", 8, 0, 20 * kMB, 10 * kMB, 160 * kMB, 4, 5},
      // A 16384x16384 picture: one worker's buffers alone pass the bound; still one worker.
      {"buffers larger than the bound", 4, 0, 3500 * kMB, 1536 * kMB, 1024 * kMB, 1, 4},
      {"threads not a multiple", 15, 0, 10 * kMB, 5 * kMB, 1024 * kMB, 15, 1},
      {"fifteen threads, two units", 15, 2, 10 * kMB, 5 * kMB, 1024 * kMB, 2, 14},
      {"fifteen threads, five chains", 15, 5, 10 * kMB, 5 * kMB, 1024 * kMB, 5, 11},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkSplit split =
        SplitWork(c.threads, c.independent, c.worker_bytes, c.job_bytes, c.budget);
    EXPECT_EQ(split.frame_workers, c.workers);
    EXPECT_EQ(split.frame_threads, c.frame_threads);
    // Every thread at work, none more: the frame on the codec's threads and the others alone.
    EXPECT_EQ(split.frame_workers - 1 + split.frame_threads, c.threads);
    if (split.frame_workers > 1) {
      EXPECT_LE(
          split.frame_workers * c.worker_bytes + JobsInFlight(split.frame_workers) * c.job_bytes,
          c.budget);
    }
  }
}

}  // namespace
