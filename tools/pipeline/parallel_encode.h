// SPDX-License-Identifier: BSD-2-Clause
// Compresses the pictures of a source in parallel through the codec and hands the coded frames
// to the calling thread in order.
//
// Key frames are requested at frames 0, 64, 128, ...; between them the codec makes delta frames
// (with motion on) against its own copy of the previous picture. Pictures are cut into batches
// that never cross a multiple of 64. A batch that starts at a multiple of 64 begins with the
// requested key frame; any other batch is preceded by a warm-up: the picture before it, coded as
// a key frame and discarded, so the codec instance holds the right previous picture. The output
// is therefore the same for every thread count and batch length. Batches are as long as the
// byte budget allows (64 frames for small pictures), so warm-ups are rare.
//
// The producer thread only reads: the workers convert the frames they are given into the
// codec's pictures (planar to YUY2, rows to bitmaps) before coding them. From a regular file of
// YUV4MPEG2 or raw frames (ClaimSourceFrames), the producer only hands out frames by their place
// in the file, and each worker reads its own (a YUV4MPEG2 frame a band of rows at a time, into
// its picture), so that no one thread's reading bounds the run and a job holds nothing but its
// coded frames. The codec codes straight into the job. The workers and their buffers fit the
// byte budget (work_split.h); threads they leave over go to the codec, as threads per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codec/key_frame_interval.h"
#include "formats/pictures/picture_source.h"
#include "host/codec_host.h"

// The codec's own key-frame schedule.
inline constexpr std::uint32_t kKeyFrameSpacing = kKeyFrameInterval;

struct EncodeRequest {
  PictureSource* source = nullptr;
  BITMAPINFOHEADER input{};
  BITMAPINFOHEADER compressed{};
  int threads = 1;  // all threads of the run: frame workers times the codec's threads per frame
  std::uint64_t byte_budget = 1ull << 30;
  bool motion = true;  // false: every frame is a key frame, no warm-ups are needed
};

struct CodedFrame {
  std::uint64_t index;
  const std::uint8_t* data;
  std::uint32_t size;
  bool keyframe;
};

bool RunParallelEncode(const EncodeRequest& request,
                       const std::function<bool(const CodedFrame&)>& take, std::string* error);
