/*
 * Finds where decoding has to begin and cuts the frames from there into batches, in file order and
 * without gaps. Each pass of the planning loop takes either a group of key frames or one whole
 * chain.
 */
#include "tools/pipeline/decode_plan.h"

#include <algorithm>

std::uint64_t DecodeStart(const std::vector<AviFrame>& frames, std::uint64_t wanted) {
  if (frames.empty()) return 0;
  // Starting one past the frame lets the unsigned index count down through 0 without wrapping.
  for (std::uint64_t i = std::min<std::uint64_t>(wanted, frames.size() - 1) + 1; i-- > 0;)
    if (frames[i].keyframe) return i;
  return 0;
}

std::vector<DecodeBatch> PlanDecodeBatches(const std::vector<AviFrame>& frames, std::uint64_t first,
                                           std::uint64_t last, std::uint32_t max_key_batch,
                                           std::uint32_t max_part) {
  std::vector<DecodeBatch> plan;
  max_key_batch = std::max<std::uint32_t>(max_key_batch, 1);
  // A part length of 0 would keep the chain loop from advancing.
  max_part = std::max<std::uint32_t>(max_part, 1);
  std::uint64_t i = first;
  while (i <= last) {
    // A run: this frame and the delta frames that follow it.
    std::uint64_t end = i + 1;
    while (end <= last && !frames[end].keyframe) ++end;
    if (end == i + 1) {
      // A key frame followed by another: gather key frames up to max_key_batch.
      DecodeBatch b{i, 1, plan.size(), 0};
      // Looks one frame further, because a key frame with deltas must open its own chain: key,
      // key, key, delta gives a batch of two, then a chain of two.
      while (b.count < max_key_batch && i + b.count <= last && frames[i + b.count].keyframe &&
             (i + b.count + 1 > last || frames[i + b.count + 1].keyframe))
        ++b.count;
      plan.push_back(b);
      i += b.count;
      continue;
    }
    const std::uint64_t chain = plan.size();
    std::uint32_t part = 0;
    // A chain of 10 frames with max_part 4 becomes parts 0, 1 and 2 of 4, 4 and 2 frames.
    for (std::uint64_t at = i; at < end; at += max_part) {
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(max_part, end - at));
      plan.push_back({at, count, chain, part++});
    }
    i = end;
  }
  return plan;
}
