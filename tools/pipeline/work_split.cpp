// SPDX-License-Identifier: BSD-2-Clause
#include "tools/pipeline/work_split.h"

#include <algorithm>

WorkSplit SplitWork(int threads, std::uint64_t independent, std::uint64_t worker_bytes,
                    std::uint64_t job_bytes, std::uint64_t budget, std::size_t (*jobs)(int),
                    std::optional<std::uint64_t> split_frame_bytes) {
  threads = std::max(threads, 1);
  std::uint64_t most = static_cast<std::uint64_t>(threads);
  if (independent != 0) most = std::min(most, independent);
  int workers = 1;
  std::uint64_t need = 0;
  for (std::uint64_t f = most; f > 1; --f) {
    need = f * worker_bytes + jobs(static_cast<int>(f)) * job_bytes;
    if (need <= budget) {
      workers = static_cast<int>(f);
      break;
    }
  }
  if (workers == 1) return {1, threads};
  // The driver runs one frame at a time on its threads; the frames of the other workers, which
  // find them busy, run each on its worker's own thread. So the frame on the driver's threads
  // can have what the other workers leave over, where every worker's sessions have room for
  // the scratch of split frames (and none split theirs otherwise).
  if (!split_frame_bytes) return {workers, std::max(1, threads / workers)};
  const auto w = static_cast<std::uint64_t>(workers);
  if (need + w * *split_frame_bytes <= budget) return {workers, threads - (workers - 1)};
  return {workers, 1};
}
