// SPDX-License-Identifier: BSD-2-Clause
#include "tools/pipeline/decode_plan.h"

#include <algorithm>

#include "codec/frame_decoder.h"

// Works out where decoding must start, cuts the frames into batches for the workers, and detects
// clips whose frames cannot hold their picture. DecodeStart steps back to a key frame, and
// PlanDecodeBatches expects its first frame to come from there. The functions keep no state and
// look only at the index and format, not at frame data.
std::uint64_t DecodeStart(const std::vector<AviFrame>& frames, std::uint64_t wanted) {
  if (frames.empty()) return 0;
  for (std::uint64_t i = std::min<std::uint64_t>(wanted, frames.size() - 1) + 1; i-- > 0;)
    if (FrameAt(frames, i).keyframe) return i;
  return 0;
}

std::vector<DecodeBatch> PlanDecodeBatches(const std::vector<AviFrame>& frames, std::uint64_t first,
                                           std::uint64_t last, std::uint32_t max_key_batch,
                                           std::uint32_t max_part) {
  std::vector<DecodeBatch> plan;
  max_key_batch = std::max<std::uint32_t>(max_key_batch, 1);
  // A part length of 0 would keep the loop over a chain from advancing.
  max_part = std::max<std::uint32_t>(max_part, 1);
  std::uint64_t i = first;
  while (i <= last) {
    // A run: this frame and the delta frames that follow it.
    std::uint64_t end = i + 1;
    while (end <= last && !FrameAt(frames, end).keyframe) ++end;
    if (end == i + 1) {
      // A key frame followed by another: gather key frames up to max_key_batch.
      DecodeBatch b{i, 1, plan.size(), 0};
      // A key frame with delta frames after it is left for the next round, where it opens a chain:
      // with key frames 0, 1 and 2 and delta frame 3, this batch takes 0 and 1.
      while (b.count < max_key_batch && i + b.count <= last &&
             FrameAt(frames, i + b.count).keyframe &&
             (i + b.count + 1 > last || FrameAt(frames, i + b.count + 1).keyframe))
        ++b.count;
      plan.push_back(b);
      i += b.count;
      continue;
    }
    const std::uint64_t chain = plan.size();
    std::uint32_t part = 0;
    // Five frames with max_part 2 give parts 0, 1 and 2 of 2, 2 and 1 frames.
    for (std::uint64_t at = i; at < end; at += max_part) {
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(max_part, end - at));
      plan.push_back({at, count, chain, part++});
    }
    i = end;
  }
  return plan;
}

std::string FramesTooShortForPicture(const AviFile& file) {
  const AviVideoFormat& v = file.video;
  // The compression code read below takes bytes 16 to 19 of the format.
  if (file.frames.empty() || v.format.size() < 20) return "";
  const std::uint64_t n = std::uint64_t{v.width} * v.height * 2;
  const std::uint32_t compression = GetU32(&v.format[16]);
  // Stays 0 for other compressions, which therefore pass the check.
  std::uint64_t needed = 0;
  if (compression == kFourccOvrx) {
    needed = SmallestCompleteCodedSize(n);
  } else if (compression == Fourcc("YUY2") || compression == Fourcc("UYVY")) {
    needed = n;
  }
  std::uint64_t largest = 0;
  for (const AviFrame& f : file.frames) largest = std::max<std::uint64_t>(largest, f.size);
  if (largest >= needed) return "";
  return "every frame is too short for a " + std::to_string(v.width) + "x" +
         std::to_string(v.height) + " picture (the largest holds " + std::to_string(largest) +
         " bytes, a complete frame at least " + std::to_string(needed) + ")";
}
