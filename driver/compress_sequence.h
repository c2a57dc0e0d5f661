// SPDX-License-Identifier: BSD-2-Clause
// The compression sequence: CompressBegin, one Compress per frame, CompressEnd.
//
// With motion on, a frame is coded as its byte-wise difference to the previous picture (a delta
// frame) except the first of a sequence, every 64th frame and a frame the host asks to be a key
// frame (dwFlags exactly ICCOMPRESS_KEYFRAME). The previous picture is always the instance's own
// YUY2 copy of the last input, whatever the host passes as lpPrev (or whether it passes one at
// all). With ensure on, a delta frame is coded again as a key frame and the strictly smaller
// result kept. The host learns key frames from AVIIF_KEYFRAME in its flags.
//
// A host that sends frames without CompressBegin gets the sequence begun by its first frame, with
// that frame's headers, when CompressBegin would accept them.
#pragma once

#include "driver/codec_instance.h"
#include "platform/platform.h"

// The inter-frame settings in force, read as CompressBegin reads them: ensure implies motion.
struct MotionSettings {
  bool motion = false;
  bool ensure = false;
};
MotionSettings ReadMotionSettings();

LRESULT CompressBegin(CodecInstance& instance, const BITMAPINFOHEADER* in,
                      const BITMAPINFOHEADER* out);
// ICERR_OK, or (touching nothing) an error for a frame outside a compress sequence that cannot
// begin one, missing records or buffers, or headers that differ from the sequence's in class or
// size.
LRESULT Compress(CodecInstance& instance, const ICCOMPRESS* frame);
LRESULT CompressEnd(CodecInstance& instance);
