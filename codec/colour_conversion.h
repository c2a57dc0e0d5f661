// SPDX-License-Identifier: BSD-2-Clause
// Conversions between the platform's bottom-up RGB bitmaps and top-down YUY2, in integer fixed
// point with 16 fraction bits (studio-range BT.601-like coefficients; the blue factor is 507).
//
// RGB24 rows are padded to a multiple of 4 bytes, as the platform's bitmaps are: stride
// Rgb24Stride(width). RGB32 rows are width * 4 and YUY2 rows width * 2 bytes.
// RGB rows are bottom-up (the first row in memory is the picture's bottom row), YUY2 rows top-down.
// Every conversion is meant for an even width of at least 2 and a height of at least 1, and reads
// and writes only inside width x height pictures of those strides. Widths that are not a multiple
// of 8 convert their last pixel pairs completely. A width or height of 0 or less converts nothing
// (the YUY2-to-RGB sizes are then 0). An odd width (refused by the driver) still stays inside the
// pictures: the lone last pixel is converted as if paired with itself.
// No conversion allocates, checks more than this or reports an error. Source and destination
// must not overlap (UyvyToYuy2 excepted).
#pragma once

#include <cstddef>
#include <cstdint>

// Saturation table: 320 zeros, 0..255, 320 times 255; clamp(v) = ClampTable[kClampOrigin + v] for
// v in -320..575. Constant data, valid before any call; there is nothing to fill at run time.
inline constexpr int kClampOrigin = 320;
inline constexpr std::size_t kClampTableSize = 896;
extern const std::uint8_t ClampTable[kClampTableSize];

constexpr std::uint32_t Rgb24Stride(std::int32_t width) {
  return (static_cast<std::uint32_t>(width) * 3u + 3u) & ~3u;
}

void Rgb24ToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                 std::int32_t height);
// As Rgb24ToYuy2 from B, G, R, x pixels; the fourth byte is ignored.
void Rgb32ToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                 std::int32_t height);
// Reorders n bytes of U Y0 V Y1 into Y0 U Y1 V (and back: the reordering is its own inverse).
// The two buffers may be the same; an odd last byte is copied unchanged.
void UyvyToYuy2(const std::uint8_t* uyvy, std::uint8_t* yuy2, std::size_t n);

// Writes B, G, R for one pixel; y, u and v are byte values 0..255.
void YuvToBgr(int y, int u, int v, std::uint8_t* bgr);

// Return the byte size of the RGB picture written: Rgb24Stride(width) * height, width * 4 * height.
// The even pixel of every pair after a row's first takes the truncated mean of its own and the
// previous pair's chroma; RGB24 row padding bytes are written as 0, as is every RGB32 fourth byte.
std::uint32_t Yuy2ToRgb24(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                          std::int32_t height);
std::uint32_t Yuy2ToRgb32(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                          std::int32_t height);

// The same conversions for pictures at any row stride, given by the address of their top row:
// rows lie stride bytes apart, downward in memory for a positive stride and upward for a negative
// one (a bottom-up bitmap seen from its top row). The YUY2 side is top-down at width * 2 bytes.
// The bytes of every row are those the conversions above give; no row padding is read or
// written. Yuy2 layout copies the rows, Uyvy reorders them.
enum class PixelLayout : std::uint8_t { kYuy2, kUyvy, kRgb24, kRgb32 };
void PictureRowsToYuy2(PixelLayout layout, const std::uint8_t* top, std::ptrdiff_t stride,
                       std::uint8_t* yuy2, std::int32_t width, std::int32_t height);
void Yuy2ToPictureRows(PixelLayout layout, const std::uint8_t* yuy2, std::uint8_t* top,
                       std::ptrdiff_t stride, std::int32_t width, std::int32_t height);
// Bytes in one row of width pixels of layout: 2, 3 or 4 per pixel.
std::size_t PictureRowBytes(PixelLayout layout, std::int32_t width);
