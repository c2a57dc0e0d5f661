// SPDX-License-Identifier: BSD-2-Clause
// What the driver accepts, what it proposes and how large a compressed frame can get. Stateless:
// compress_as_yuy2 and rgboutput are read from the profile at every call.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// A picture a frame can be made of: a header of at least the 40 bytes read (and at most 4096),
// width and height above zero (bottom-up only), an even width, at least 4 pixels, and a worst-case
// coded frame that fits a signed 32-bit count.
bool IsWorkablePicture(const BITMAPINFOHEADER* header);

// The bytes of an uncompressed picture of the header's class and size, as the codec reads and
// writes it: width * height * 2 for YUY2 and UYVY, Rgb24Stride(width) * height for RGB24 (every
// row padded to a multiple of 4 bytes, at every width), width * height * 4 for RGB32; 0 for
// compressed data and formats the codec does not know. Only for workable pictures.
std::uint64_t UncompressedPictureSize(const BITMAPINFOHEADER* header);

// False when an uncompressed picture header names a biSizeImage that is not 0 (computed from
// the size) and below UncompressedPictureSize: a host buffer that holds only biSizeImage bytes
// cannot be read as a whole picture.
// Only for workable pictures.
bool HoldsWholePicture(const BITMAPINFOHEADER* header);

// Whether the output the header describes holds the picture the codec writes into it: its
// biSizeImage or, when that is 0, the bitmap size its width, height and bit count give, at least
// UncompressedPictureSize. Only for workable pictures.
bool OutputHoldsPicture(const BITMAPINFOHEADER* out);

// n: the YUY2 byte length width * height * 2 of a workable picture.
std::uint32_t Yuy2FrameSize(const BITMAPINFOHEADER* header);
// The most bytes one frame of a workable picture can code to; hosts are told this size.
std::uint32_t CodedFrameCapacity(const BITMAPINFOHEADER* header);

bool CanCompress(const BITMAPINFOHEADER* in);
bool CanCompressTo(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
bool CanDecompress(const BITMAPINFOHEADER* in);
// Also false for an output that does not hold the picture (OutputHoldsPicture).
bool CanDecompressTo(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);

LRESULT CompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
LRESULT CompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out);
LRESULT CompressGetSize(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
LRESULT DecompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
LRESULT DecompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out);
LRESULT DecompressGetPalette(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out);
