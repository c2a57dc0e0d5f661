// SPDX-License-Identifier: BSD-2-Clause
#include "codec/inter_frame_coding.h"

#include <cstddef>
#include <cstring>

#include "codec/delta_frame.h"
#include "codec/picture_bands.h"

namespace {

struct Difference {
  const std::uint8_t* picture;
  const std::uint8_t* previous;
  std::uint8_t* delta;
  std::size_t row_bytes;
};

// Rows [first, first + rows) of the delta frame: picture minus previous, byte by byte mod 256.
void DifferenceRows(void* context, std::int32_t first, std::int32_t rows) {
  const Difference& d = *static_cast<const Difference*>(context);
  // A band's byte offset is the same in all three buffers, so they must share one row length with
  // no padding.
  const std::size_t begin = static_cast<std::size_t>(first) * d.row_bytes;
  DeltaFrame(d.picture + begin, d.previous + begin, d.delta + begin,
             static_cast<std::size_t>(rows) * d.row_bytes);
}

}  // namespace

CodedSequenceFrame CodeSequenceFrame(const InterFrameCoding& coding, std::int32_t& frames_since_key,
                                     const SequencePicture& frame, std::uint8_t* output,
                                     ThreadPool* pool, FrameCoderScratch* coder) {
  const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 2;
  const auto n = static_cast<std::uint32_t>(row_bytes * static_cast<std::size_t>(frame.height));
  const std::uint8_t* coded = frame.picture;
  bool key_frame = true;

  if (coding.motion) {
    // Forces the key-frame branch below, whatever the count was, as there is nothing to subtract.
    if (frame.previous == nullptr) frames_since_key = coding.key_frame_interval;
    if (frames_since_key == coding.key_frame_interval || frame.key_request) {
      // The increment below makes this 1, so with an interval of 64 a scheduled key frame is
      // followed by 63 delta frames.
      frames_since_key = 0;
    } else {
      Difference d{frame.picture, frame.previous, coding.scratch, row_bytes};
      // Every band must be written when this returns, since the coder then reads the whole delta
      // frame.
      ForEachRowBand(pool, frame.height, row_bytes, DifferenceRows, &d);
      coded = coding.scratch;
      key_frame = false;
    }
    ++frames_since_key;
  }

  std::uint32_t size = EncodeFrameParallel(coded, output, n, coding.capacity, pool, coder);
  if (!key_frame && coding.ensure) {
    // The delta frame is coded; the scratch buffer is free for the key-frame trial.
    const std::uint32_t trial =
        EncodeFrameParallel(frame.picture, coding.scratch, n, coding.capacity, pool, coder);
    // A trial of 0 did not fit and must not win; on a tie the delta frame already in output stays.
    if (trial != 0 && trial < size) {
      std::memcpy(output, coding.scratch, trial);
      size = trial;
      key_frame = true;
      // This comes after the increment, so with an interval of 64 up to 64 delta frames can follow
      // before the next scheduled key frame.
      frames_since_key = 0;
    }
  }
  return {size, key_frame};
}
