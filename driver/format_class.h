// SPDX-License-Identifier: BSD-2-Clause
// Classification of picture-format headers: every decision about a format goes through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

enum class FormatClass : std::int32_t {
  OtherFormat = 0,
  Yuy2 = 1,              // "YUY2" or "VYUY", any bit count
  Uyvy = 2,              // "UYVY", any bit count
  Rgb24 = 3,             // uncompressed (0 or "DIB "), 24 bits
  Rgb32 = 4,             // uncompressed (0 or "DIB "), 32 bits
  CompressedYuy2 = -1,   // "OVRX" from a YUY2 or UYVY source (or RGB24 coded as YUY2), 16 bits
  CompressedRgb24 = -2,  // "OVRX" from an RGB24 source, 24 bits
  CompressedRgb32 = -3,  // "OVRX" from an RGB32 source, 32 bits
};

constexpr bool IsCompressed(FormatClass c) {
  return static_cast<std::int32_t>(c) < 0;
}

// Only biCompression and biBitCount take part; an absent header is OtherFormat.
FormatClass ClassifyFormat(const BITMAPINFOHEADER* header);

inline constexpr std::size_t kFormatDescriptionSize = 32;
// "YUY2, bits = 16", "0, bits = 24" (a code that is not four letters or digits prints as hex),
// or "(null)". Returns text.
const char* DescribeFormat(char (&text)[kFormatDescriptionSize], const BITMAPINFOHEADER* header);
// Logs "<operation>: input = <in>, output = <out>", the line every query and begin starts with.
void LogFormats(const char* operation, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
