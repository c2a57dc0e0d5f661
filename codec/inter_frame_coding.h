// SPDX-License-Identifier: BSD-2-Clause
// One frame of a compression sequence, from its YUY2 picture to its coded bytes: the key-frame
// schedule of inter-frame coding, the delta frame and the keep-the-smaller trial. The driver's
// compress sequence and the library's encoder both code every frame through here, so the same
// pictures and switches give the same bytes and key frames in both.
//
// With inter-frame coding on, a frame is coded as its byte-wise difference to the previous
// picture (a delta frame) except when frames_since_key has reached the interval (the first frame
// of a sequence starts it there), when the caller asks for a key frame, or when there is no
// previous picture. With the trial on, a delta frame is coded again as a key frame and the
// strictly smaller result kept; a frame promoted so leaves frames_since_key at 0, one lower than
// after an ordinary key frame. With inter-frame coding off every frame is a key frame.
#pragma once

#include <cstdint>

#include "codec/parallel_frame_coder.h"
#include "codec/thread_pool.h"

struct InterFrameCoding {
  bool motion = false;  // inter-frame coding
  bool ensure = false;  // the keep-the-smaller trial (only with motion)
  std::int32_t key_frame_interval = 64;
  // The delta frame, then the trial's coded frame: capacity bytes (with motion on; else unused).
  std::uint8_t* scratch = nullptr;
  std::uint64_t capacity = 0;  // of the output and of scratch, at least WorstCaseCodedSize(n)
};

struct SequencePicture {
  const std::uint8_t* picture;   // the frame's YUY2 picture, width * height * 2 bytes
  const std::uint8_t* previous;  // the sequence's previous picture; null when there is none
  bool key_request;              // the caller asks for a key frame
  std::int32_t width;
  std::int32_t height;
};

struct CodedSequenceFrame {
  std::uint32_t size;  // 0 when the frame did not fit the capacity
  bool key_frame;
};

// Codes the frame into output; frames_since_key is the sequence's count, updated.
CodedSequenceFrame CodeSequenceFrame(const InterFrameCoding& coding, std::int32_t& frames_since_key,
                                     const SequencePicture& frame, std::uint8_t* output,
                                     ThreadPool* pool, FrameCoderScratch* coder);
