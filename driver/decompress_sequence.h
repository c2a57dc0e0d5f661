// SPDX-License-Identifier: BSD-2-Clause
// The decompression sequence: DecompressBegin, one Decompress per frame, DecompressEnd.
//
// Each compressed frame decodes into one of the two frame buffers; a frame the host marks with
// ICDECOMPRESS_NOTKEYFRAME then gets the previous reconstructed picture (the other buffer) added
// back. The picture is delivered as YUY2, or as 24- or 32-bit RGB, by the output's format class;
// the host's output header is never written. The output of a sequence is the begin's; a begin
// without one, or with the compressed format itself as output (as some hosts send), takes the
// first frame's output that the query accepts. Every frame must name that output.
#pragma once

#include "driver/codec_instance.h"
#include "platform/platform.h"

LRESULT DecompressBegin(CodecInstance& instance, const BITMAPINFOHEADER* in,
                        const BITMAPINFOHEADER* out);
// ICERR_OK; an error, touching nothing, for a frame outside a sequence, missing records or
// buffers, or headers that do not match the sequence; ICERR_ERROR after delivering the picture
// when the compressed data (biSizeImage bytes of the input) ended before the frame did.
LRESULT Decompress(CodecInstance& instance, const ICDECOMPRESS* frame);
LRESULT DecompressEnd(CodecInstance& instance);
