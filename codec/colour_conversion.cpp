// SPDX-License-Identifier: BSD-2-Clause
#include "codec/colour_conversion.h"

#include <cstring>

#include "codec/codec_kernels.h"

namespace {

// Value of the saturation table at index i, by its rule.
constexpr std::uint8_t ClampValue(std::size_t i) noexcept {
  // Index kClampOrigin + v holds v limited to 0..255: v = -5 gives 0, 77 gives 77 and 300 gives
  // 255. Testing the low side first keeps the subtraction below from wrapping, since i is
  // unsigned.
  if (i < static_cast<std::size_t>(kClampOrigin)) return 0;
  if (i < static_cast<std::size_t>(kClampOrigin) + 256) {
    return static_cast<std::uint8_t>(i - static_cast<std::size_t>(kClampOrigin));
  }
  return 255;
}

// With the origin at 320, a sum may run from -320 to 575 and still index inside the table.
static_assert(kClampTableSize == 320 + 256 + 320);
// The initialiser is written in blocks of 128, and 896 is seven of them. If the size grew without
// another block, the new entries at the end would silently be 0 instead of 255.
static_assert(kClampTableSize % 128 == 0);

}  // namespace

// The table is spelled out by the rule at compile time, so it is constant data from the first
// instruction on and no reader can ever see it partly filled.
#define OVX_CLAMP4(i) ClampValue(i), ClampValue((i) + 1), ClampValue((i) + 2), ClampValue((i) + 3)
#define OVX_CLAMP16(i) OVX_CLAMP4(i), OVX_CLAMP4((i) + 4), OVX_CLAMP4((i) + 8), OVX_CLAMP4((i) + 12)
#define OVX_CLAMP64(i) \
  OVX_CLAMP16(i), OVX_CLAMP16((i) + 16), OVX_CLAMP16((i) + 32), OVX_CLAMP16((i) + 48)
#define OVX_CLAMP128(i) OVX_CLAMP64(i), OVX_CLAMP64((i) + 64)

const std::uint8_t ClampTable[kClampTableSize] = {
    OVX_CLAMP128(0),   OVX_CLAMP128(128), OVX_CLAMP128(256), OVX_CLAMP128(384),
    OVX_CLAMP128(512), OVX_CLAMP128(640), OVX_CLAMP128(768),
};

#undef OVX_CLAMP128
#undef OVX_CLAMP64
#undef OVX_CLAMP16
#undef OVX_CLAMP4

namespace {

// The row loops of both directions: RGB rows bottom-up at their stride, YUY2 rows top-down.
template <typename RowKernel>
void RgbToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width, std::int32_t height,
               std::size_t source_stride, RowKernel row) {
  // This must come before the casts below: a negative width or height would turn into a huge
  // size_t.
  if (width <= 0 || height <= 0) return;
  const std::size_t destination_stride = static_cast<std::size_t>(width) * 2;
  for (std::int32_t i = 0; i < height; ++i) {
    // With height 3, i = 0 reads the RGB row at offset 2 * source_stride and writes YUY2 row 0.
    // The row kernel sees only width pixels, so the stride padding is skipped here.
    row(rgb + static_cast<std::size_t>(height - 1 - i) * source_stride,
        yuy2 + static_cast<std::size_t>(i) * destination_stride, width);
  }
}

// pixel_size is the output pixel size (3 or 4); RGB24 row padding up to the stride is written as 0.
template <typename RowKernel>
void Yuy2ToRgb(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width, std::int32_t height,
               std::size_t pixel_size, std::size_t destination_stride, RowKernel row) {
  if (width <= 0 || height <= 0) return;
  const std::size_t source_stride = static_cast<std::size_t>(width) * 2;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * pixel_size;
  for (std::int32_t i = 0; i < height; ++i) {
    std::uint8_t* d = rgb + static_cast<std::size_t>(i) * destination_stride;
    row(yuy2 + static_cast<std::size_t>(height - 1 - i) * source_stride, d, width);
    // The kernel leaves the padding alone, so it is cleared here. destination_stride must be at
    // least row_bytes, or the unsigned difference wraps. For RGB32 the two are equal and nothing
    // is cleared.
    std::memset(d + row_bytes, 0, destination_stride - row_bytes);
  }
}

// Gives 0 for the same empty pictures that the row loops skip. The product is 32 bits wide, so it
// is exact only below 4 GiB.
std::uint32_t PictureSize(std::uint32_t stride, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return stride * static_cast<std::uint32_t>(height);
}

}  // namespace

void Rgb24ToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                 std::int32_t height) {
  RgbToYuy2(rgb, yuy2, width, height, Rgb24Stride(width), Kernels().rgb24_row_to_yuy2);
}

void Rgb32ToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                 std::int32_t height) {
  // The stride is computed before RgbToYuy2 rejects an empty picture, so a negative width is taken
  // as 0 here.
  RgbToYuy2(rgb, yuy2, width, height, static_cast<std::size_t>(width > 0 ? width : 0) * 4,
            Kernels().rgb32_row_to_yuy2);
}

// n counts bytes, not pixels.
void UyvyToYuy2(const std::uint8_t* uyvy, std::uint8_t* yuy2, std::size_t n) {
  Kernels().swap_byte_pairs(uyvy, yuy2, n);
}

// Returns the bytes written, row padding included, or 0 for an empty picture; rgb needs room for
// the stride times the height.
std::uint32_t Yuy2ToRgb24(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                          std::int32_t height) {
  const std::uint32_t stride = Rgb24Stride(width);
  Yuy2ToRgb(yuy2, rgb, width, height, 3, stride, Kernels().yuy2_row_to_rgb24);
  return PictureSize(stride, width, height);
}

std::uint32_t Yuy2ToRgb32(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                          std::int32_t height) {
  const std::uint32_t stride = static_cast<std::uint32_t>(width > 0 ? width : 0) * 4u;
  Yuy2ToRgb(yuy2, rgb, width, height, 4, stride, Kernels().yuy2_row_to_rgb32);
  return PictureSize(stride, width, height);
}

// Pixel bytes only, without stride padding: width 5 gives 15 for RGB24, 20 for RGB32 and 10 for
// the other layouts. A negative width gives 0.
std::size_t PictureRowBytes(PixelLayout layout, std::int32_t width) {
  const std::size_t pixels = static_cast<std::size_t>(width > 0 ? width : 0);
  switch (layout) {
    case PixelLayout::kRgb24:
      return pixels * 3;
    case PixelLayout::kRgb32:
      return pixels * 4;
    default:
      return pixels * 2;
  }
}

namespace {

using RowConversion = void (*)(const std::uint8_t* in, std::uint8_t* out, std::int32_t width);

// Gives YUY2 the same signature as the converting rows. Being a memcpy, it needs buffers that do
// not overlap, whereas the swap kernel also works in place.
void CopyYuy2Row(const std::uint8_t* in, std::uint8_t* out, std::int32_t width) {
  std::memcpy(out, in, static_cast<std::size_t>(width) * 2);
}

// The byte count is always even, so the kernel's odd last byte does not arise here.
void SwapYuy2Row(const std::uint8_t* in, std::uint8_t* out, std::int32_t width) {
  Kernels().swap_byte_pairs(in, out, static_cast<std::size_t>(width) * 2);
}

// Any layout not named here is copied as YUY2.
RowConversion RowToYuy2(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kUyvy:
      return SwapYuy2Row;
    case PixelLayout::kRgb24:
      return Kernels().rgb24_row_to_yuy2;
    case PixelLayout::kRgb32:
      return Kernels().rgb32_row_to_yuy2;
    default:
      return CopyYuy2Row;
  }
}

// The mirror of RowToYuy2. UYVY uses the same function in both directions because swapping byte
// pairs undoes itself.
RowConversion RowFromYuy2(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kUyvy:
      return SwapYuy2Row;
    case PixelLayout::kRgb24:
      return Kernels().yuy2_row_to_rgb24;
    case PixelLayout::kRgb32:
      return Kernels().yuy2_row_to_rgb32;
    default:
      return CopyYuy2Row;
  }
}

}  // namespace

// top is the picture's first row, and stride is signed: a bottom-up picture passes its last row in
// memory and a negative stride, so with -16 row 2 is read at top - 32. Rgb24ToYuy2 and Rgb32ToYuy2
// instead flip the rows themselves.
void PictureRowsToYuy2(PixelLayout layout, const std::uint8_t* top, std::ptrdiff_t stride,
                       std::uint8_t* yuy2, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return;
  // Chosen once per picture, so the loop makes one indirect call per row without testing the
  // layout again.
  const RowConversion row = RowToYuy2(layout);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 2;
  for (std::int32_t i = 0; i < height; ++i)
    row(top + static_cast<std::ptrdiff_t>(i) * stride,
        yuy2 + static_cast<std::size_t>(i) * row_bytes, width);
}

// Bytes between the end of a row and the next stride keep their contents, unlike in Yuy2ToRgb24,
// which zeroes them. The YUY2 side is packed, width * 2 bytes a row.
void Yuy2ToPictureRows(PixelLayout layout, const std::uint8_t* yuy2, std::uint8_t* top,
                       std::ptrdiff_t stride, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return;
  const RowConversion row = RowFromYuy2(layout);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 2;
  for (std::int32_t i = 0; i < height; ++i)
    row(yuy2 + static_cast<std::size_t>(i) * row_bytes,
        top + static_cast<std::ptrdiff_t>(i) * stride, width);
}
