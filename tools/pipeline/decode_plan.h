// SPDX-License-Identifier: BSD-2-Clause
// Splits the frames to decode into batches that workers can decode independently: every batch
// starts at a key frame or continues the chain of the batch before it. Runs of key frames are cut
// into batches of at most max_key_batch frames; a key frame with its delta frames longer than
// max_part is cut into parts of one chain, decoded one after the other by the same codec instance
// (so memory stays bounded for any key-frame spacing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/avi/avi_reader.h"

struct DecodeBatch {
  std::uint64_t first = 0;  // frame index
  std::uint32_t count = 0;
  std::uint64_t chain = 0;  // batches of one chain share this id (their first batch's index)
  std::uint32_t part = 0;   // 0 for a batch that starts at a key frame
};

// The first frame decoding must start at to deliver frame wanted: the last key frame at or
// before it (0 when there is none); a wanted frame past the end counts as the last frame.
std::uint64_t DecodeStart(const std::vector<AviFrame>& frames, std::uint64_t wanted);

// Batches covering frames first..last (inclusive, last < frames.size()); first should be a key
// frame (DecodeStart).
std::vector<DecodeBatch> PlanDecodeBatches(const std::vector<AviFrame>& frames, std::uint64_t first,
                                           std::uint64_t last, std::uint32_t max_key_batch,
                                           std::uint32_t max_part);

// Empty when some frame of the file is long enough to hold a whole picture of the stream's size;
// otherwise the damage, in words. A clip whose frames are all far too short for the size its
// format declares is damage found before any picture of that size is made.
std::string FramesTooShortForPicture(const AviFile& file);
