// SPDX-License-Identifier: BSD-2-Clause
// Rearrangements between the layouts the tool reads and writes and the layouts the codec takes:
// planar 4:2:0 / 4:2:2 and packed YUY2 (top-down, no padding), UYVY and YUY2, and top-down
// R,G,B rows and the platform's bottom-up B,G,R bitmaps with rows padded to 4 bytes.
// Widths are even (YUY2 pairs pixels); every function stays inside width x height pictures.
#pragma once

#include <cstdint>

#include "codec/colour_conversion.h"

enum class ChromaLayout { k420, k422 };

// The picture the codec takes or delivers: packed YUY2 or an RGB24 bitmap.
enum class PictureKind { kYuy2, kRgb24 };

inline std::uint32_t ChromaRows(ChromaLayout layout, std::uint32_t height) {
  return layout == ChromaLayout::k420 ? (height + 1) / 2 : height;
}
// Bytes of one planar picture: Y, then Cb and Cr of (width / 2) x ChromaRows each.
inline std::uint64_t PlanarSize(ChromaLayout layout, std::uint32_t width, std::uint32_t height) {
  return static_cast<std::uint64_t>(width) * height +
         2ull * (width / 2) * ChromaRows(layout, height);
}
// Bytes of one picture as the codec takes it: an RGB24 bitmap or packed YUY2.
inline std::uint64_t CodecPictureSize(std::uint32_t width, std::uint32_t height, bool rgb24) {
  return rgb24 ? static_cast<std::uint64_t>(Rgb24Stride(static_cast<std::int32_t>(width))) * height
               : static_cast<std::uint64_t>(width) * height * 2;
}

// 4:2:0 chroma rows are doubled: YUY2 rows 2k and 2k + 1 take chroma row k.
void PlanarToYuy2(const std::uint8_t* planar, ChromaLayout layout, std::uint32_t width,
                  std::uint32_t height, std::uint8_t* yuy2);
// 4:2:0 takes the chroma of the even rows, so PlanarToYuy2 followed by this returns the input.
void Yuy2ToPlanar(const std::uint8_t* yuy2, ChromaLayout layout, std::uint32_t width,
                  std::uint32_t height, std::uint8_t* planar);
// UYVY and YUY2 are swapped by the codec's UyvyToYuy2 (its own inverse); bitmap rows are
// Rgb24Stride(width) bytes.
void RgbRowsToBitmap(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* bitmap);
// A bitmap of 3 or 4 bytes per pixel (B, G, R and one more, ignored), rows padded to 4 bytes and
// stored bottom-up or top-down, as the codec's bottom-up RGB24 bitmap (padding bytes 0).
void BitmapToRgb24Bitmap(const std::uint8_t* bitmap, std::uint32_t bytes_per_pixel, bool top_down,
                         std::uint32_t width, std::uint32_t height, std::uint8_t* rgb24);
void BitmapToRgbRows(const std::uint8_t* bitmap, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* rgb);
