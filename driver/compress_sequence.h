// The compression sequence: CompressBegin, one Compress per frame, CompressEnd.
//
// With motion on, a frame is coded as its byte-wise difference to the previous picture (a delta
// frame) except every 64th frame, a frame the host asks to be a key frame (dwFlags exactly
// ICCOMPRESS_KEYFRAME) and a frame without a previous picture. The previous picture is always the
// instance's own YUY2 copy of the last input, whatever the host passes as lpPrev; lpPrev only
// says whether the host has one. With ensure on, a delta frame is coded again as a key frame and
// the strictly smaller result kept. The host learns key frames from AVIIF_KEYFRAME in its flags.
#pragma once

#include "driver/codec_instance.h"
#include "platform/platform.h"

LRESULT CompressBegin(CodecInstance& instance, const BITMAPINFOHEADER* in,
                      const BITMAPINFOHEADER* out);
// ICERR_OK, or (touching nothing) an error for a frame outside a sequence, missing records or
// buffers, or headers that differ from the sequence's in class or size.
LRESULT Compress(CodecInstance& instance, const ICCOMPRESS* frame);
LRESULT CompressEnd(CodecInstance& instance);
