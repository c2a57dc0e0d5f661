// SPDX-License-Identifier: BSD-2-Clause
// Decodes the frames of an AVI file in parallel through the codec, in batches that start at
// key frames (decode_plan.h), while the calling thread takes the pictures in order. The reading
// of compressed data (and of reference frames) runs on its own thread, so reading, decoding
// and writing overlap; a byte budget bounds the batches in flight and the workers' buffers.
// The workers also convert the reference frames and arrange the decoded pictures into the
// layout the caller writes (arrange), so the calling thread only writes. Threads the frame
// workers leave over (a single chain of delta frames, say) go to the codec as threads per frame.
//
// For verify, each frame can also be checked: re-coded from its decoded picture through the
// codec and compared with the stored bytes (every damage of a frame shows as a difference, as
// the coding is one-to-one), and compared with a reference picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/avi/avi_reader.h"
#include "formats/pictures/picture_source.h"
#include "host/codec_host.h"
#include "tools/pipeline/decode_plan.h"

enum class FrameVerdict : std::uint8_t {
  kOk,
  kUnreadable,        // the file could not be read there
  kDamaged,           // the codec reported data ending before the frame did
  kLeftOver,          // the codec reported data left over after the frame's codes
  kRefused,           // the codec refused the frame
  kRecodedDiffers,    // the stored bytes are not the coding of the picture they decode to
  kReferenceDiffers,  // the picture differs from the reference
  kReferenceMissing,  // the reference ended before this frame
};

const char* VerdictText(FrameVerdict verdict);

struct DecodeRequest {
  std::FILE* input = nullptr;
  const AviFile* file = nullptr;
  std::uint64_t first = 0, last = 0;  // frames to decode (first at a key frame)
  PictureKind picture = PictureKind::kYuy2;
  BITMAPINFOHEADER output{};  // negotiated
  int threads = 1;  // all threads of the run: frame workers times the codec's threads per frame
  std::uint64_t byte_budget = 1ull << 30;
  // When set, the workers arrange each decoded picture into arranged_size bytes, and take gets
  // those; otherwise take gets the codec's pictures (output.biSizeImage bytes).
  std::function<void(const std::uint8_t* picture, std::uint8_t* arranged)> arrange;
  std::uint64_t arranged_size = 0;
  bool recode_check = false;           // YUY2 pictures only
  PictureSource* reference = nullptr;  // verify against it
  BITMAPINFOHEADER compressed{};       // for the checks: the compressed format to code into
};

struct DecodedFrame {
  std::uint64_t index;
  const std::uint8_t* picture;  // arranged_size bytes, or output.biSizeImage without arrange
  std::uint32_t coded_size;
  FrameVerdict verdict;
  std::uint64_t detail;  // first differing byte for kReferenceDiffers
};

// Calls take for every frame first..last in order; returns false on a failure that stopped the
// run (error set), true otherwise (damaged frames are reported through their verdicts).
bool RunParallelDecode(const DecodeRequest& request,
                       const std::function<bool(const DecodedFrame&)>& take, std::string* error);
