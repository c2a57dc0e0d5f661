// SPDX-License-Identifier: BSD-2-Clause
#include "formats/pictures/picture_layout.h"

#include <cstddef>

// Copies pictures between the layouts of files and those of the codec: separate Y, Cb and Cr
// planes against packed YUY2, and R, G, B rows against B, G, R bitmaps. The functions share no
// state; each finds a row's place from its index and copies into a buffer the caller has sized for
// the whole picture. The YUY2 pair walks width / 2 pixel pairs, so it relies on an even width. The
// bitmap functions turn the row order round where the two sides differ and skip or zero the
// padding.
void PlanarToYuy2(const std::uint8_t* planar, ChromaLayout layout, std::uint32_t width,
                  std::uint32_t height, std::uint8_t* yuy2) {
  const std::size_t cw = width / 2;
  const std::uint8_t* cb = planar + static_cast<std::size_t>(width) * height;
  const std::uint8_t* cr = cb + cw * ChromaRows(layout, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // In 4:2:0, rows 4 and 5 both take chroma row 2; in 4:2:2 the row has its own.
    const std::size_t crow = layout == ChromaLayout::k420 ? y / 2 : y;
    const std::uint8_t* luma = planar + static_cast<std::size_t>(y) * width;
    const std::uint8_t* u = cb + crow * cw;
    const std::uint8_t* v = cr + crow * cw;
    std::uint8_t* out = yuy2 + static_cast<std::size_t>(y) * width * 2;
    for (std::size_t i = 0; i < cw; ++i) {
      out[4 * i] = luma[2 * i];
      out[4 * i + 1] = u[i];
      out[4 * i + 2] = luma[2 * i + 1];
      out[4 * i + 3] = v[i];
    }
  }
}

void Yuy2ToPlanar(const std::uint8_t* yuy2, ChromaLayout layout, std::uint32_t width,
                  std::uint32_t height, std::uint8_t* planar) {
  const std::size_t cw = width / 2;
  std::uint8_t* cb = planar + static_cast<std::size_t>(width) * height;
  std::uint8_t* cr = cb + cw * ChromaRows(layout, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = yuy2 + static_cast<std::size_t>(y) * width * 2;
    std::uint8_t* luma = planar + static_cast<std::size_t>(y) * width;
    for (std::size_t i = 0; i < cw; ++i) {
      luma[2 * i] = in[4 * i];
      luma[2 * i + 1] = in[4 * i + 2];
    }
    // Odd rows give luma only in 4:2:0: their chroma is dropped, not averaged with the row above,
    // which keeps the round trip exact.
    if (layout == ChromaLayout::k420 && y % 2 != 0) continue;
    const std::size_t crow = layout == ChromaLayout::k420 ? y / 2 : y;
    std::uint8_t* u = cb + crow * cw;
    std::uint8_t* v = cr + crow * cw;
    for (std::size_t i = 0; i < cw; ++i) {
      u[i] = in[4 * i + 1];
      v[i] = in[4 * i + 3];
    }
  }
}

void RgbRowsToBitmap(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* bitmap) {
  const std::size_t stride = Rgb24Stride(static_cast<std::int32_t>(width));
  for (std::uint32_t y = 0; y < height; ++y) {
    // The bitmap's first row is the picture's last: with height 4, y = 0 reads row 3.
    const std::uint8_t* in = rgb + static_cast<std::size_t>(height - 1 - y) * width * 3;
    std::uint8_t* out = bitmap + y * stride;
    for (std::size_t x = 0; x < width; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
    // The padding is written too, so the same picture gives the same bytes whatever the buffer
    // held.
    for (std::size_t p = static_cast<std::size_t>(width) * 3; p < stride; ++p) out[p] = 0;
  }
}

void BitmapToRgbRows(const std::uint8_t* bitmap, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* rgb) {
  const std::size_t stride = Rgb24Stride(static_cast<std::int32_t>(width));
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = bitmap + static_cast<std::size_t>(height - 1 - y) * stride;
    std::uint8_t* out = rgb + static_cast<std::size_t>(y) * width * 3;
    for (std::size_t x = 0; x < width; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
}

void BitmapToRgb24Bitmap(const std::uint8_t* bitmap, std::uint32_t bytes_per_pixel, bool top_down,
                         std::uint32_t width, std::uint32_t height, std::uint8_t* rgb24) {
  // Rounds the row up to a multiple of 4: 6 pixels of 3 bytes are 18, stored as 20; 4-byte pixels
  // need no padding.
  const std::size_t in_stride =
      (static_cast<std::size_t>(width) * bytes_per_pixel + 3) & ~std::size_t{3};
  const std::size_t out_stride = Rgb24Stride(static_cast<std::int32_t>(width));
  for (std::uint32_t y = 0; y < height; ++y) {
    // Output is bottom-up, so only top-down input is read from its last row.
    const std::uint32_t row = top_down ? height - 1 - y : y;
    const std::uint8_t* in = bitmap + static_cast<std::size_t>(row) * in_stride;
    std::uint8_t* out = rgb24 + static_cast<std::size_t>(y) * out_stride;
    for (std::size_t x = 0; x < width; ++x) {
      out[3 * x] = in[bytes_per_pixel * x];
      out[3 * x + 1] = in[bytes_per_pixel * x + 1];
      out[3 * x + 2] = in[bytes_per_pixel * x + 2];
    }
    for (std::size_t p = static_cast<std::size_t>(width) * 3; p < out_stride; ++p) out[p] = 0;
  }
}
