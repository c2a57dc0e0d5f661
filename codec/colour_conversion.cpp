#include "codec/colour_conversion.h"

#include <cstring>

namespace {

// Value of the saturation table at index i, by its rule.
constexpr std::uint8_t ClampValue(std::size_t i) {
  if (i < static_cast<std::size_t>(kClampOrigin)) return 0;
  if (i < static_cast<std::size_t>(kClampOrigin) + 256) {
    return static_cast<std::uint8_t>(i - static_cast<std::size_t>(kClampOrigin));
  }
  return 255;
}

static_assert(kClampTableSize == 320 + 256 + 320);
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

inline std::uint8_t Clamp(int v) {
  return ClampTable[kClampOrigin + v];
}

inline int LumaOf(int b, int g, int r) {
  return (6416 * b + 33039 * g + 16829 * r + 0x108000) >> 16;
}

// One pixel pair (B, G, R at p0 and p1) to Y0, U, Y1, V.
inline void RgbPairToYuy2(const std::uint8_t* p0, const std::uint8_t* p1, std::uint8_t* out) {
  const int y0 = LumaOf(p0[0], p0[1], p0[2]);
  const int y1 = LumaOf(p1[0], p1[1], p1[2]);
  // The pair's mean luma without its offset, stretched by 255/219, in 16 fraction bits.
  const int t = (y0 + y1 - 32) * 38155;
  const int bs = ((p0[0] + p1[0]) << 15) - t;
  const int rs = ((p0[2] + p1[2]) << 15) - t;
  out[0] = static_cast<std::uint8_t>(y0);
  out[1] = Clamp((((bs >> 10) * 507) + 0x808000) >> 16);
  out[2] = static_cast<std::uint8_t>(y1);
  out[3] = Clamp((((rs >> 10) * 642) + 0x808000) >> 16);
}

// The trailing pixel of an odd-width row: converted as a pair with a copy of itself; its two YUY2
// bytes take the luma and the blue difference.
inline void RgbSingleToYuy2(const std::uint8_t* p, std::uint8_t* out) {
  std::uint8_t pair[4];
  RgbPairToYuy2(p, p, pair);
  out[0] = pair[0];
  out[1] = pair[1];
}

// Both RGB-to-YUY2 passes; only the source pixel size and row stride differ.
template <std::size_t kPixel>
void RgbToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width, std::int32_t height,
               std::size_t source_stride) {
  if (width <= 0 || height <= 0) return;
  const std::int32_t pairs = width / 2;
  const std::int32_t groups = pairs / 4;
  const std::size_t destination_stride = static_cast<std::size_t>(width) * 2;
  for (std::int32_t i = 0; i < height; ++i) {
    const std::uint8_t* s = rgb + static_cast<std::size_t>(height - 1 - i) * source_stride;
    std::uint8_t* d = yuy2 + static_cast<std::size_t>(i) * destination_stride;
    // Four pixel pairs per step.
    for (std::int32_t g = 0; g < groups; ++g) {
      RgbPairToYuy2(s, s + kPixel, d);
      RgbPairToYuy2(s + 2 * kPixel, s + 3 * kPixel, d + 4);
      RgbPairToYuy2(s + 4 * kPixel, s + 5 * kPixel, d + 8);
      RgbPairToYuy2(s + 6 * kPixel, s + 7 * kPixel, d + 12);
      s += 8 * kPixel;
      d += 16;
    }
    // The partial last group, pair by pair with the same arithmetic.
    for (std::int32_t p = groups * 4; p < pairs; ++p) {
      RgbPairToYuy2(s, s + kPixel, d);
      s += 2 * kPixel;
      d += 4;
    }
    if (width & 1) RgbSingleToYuy2(s, d);
  }
}

// B, G, R of one pixel into out[0..2] (shared body of YuvToBgr and the YUY2-to-RGB passes).
inline void YuvToBgrInline(int y, int u, int v, std::uint8_t* out) {
  const int yy = (y - 16) * 76309;
  const int du = u - 128;
  const int dv = v - 128;
  out[0] = Clamp((yy + du * 132252 + 32768) >> 16);
  out[1] = Clamp((yy - du * 25625 - dv * 53281 + 32768) >> 16);
  out[2] = Clamp((yy + dv * 104595 + 32768) >> 16);
}

template <std::size_t kPixel>
inline void StorePixel(int y, int u, int v, std::uint8_t* out) {
  YuvToBgrInline(y, u, v, out);
  if constexpr (kPixel == 4) out[3] = 0;
}

// Both YUY2-to-RGB passes; kPixel is the output pixel size (3 or 4).
template <std::size_t kPixel>
void Yuy2ToRgb(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width, std::int32_t height,
               std::size_t destination_stride) {
  if (width <= 0 || height <= 0) return;
  const std::int32_t pairs = width / 2;
  const std::size_t source_stride = static_cast<std::size_t>(width) * 2;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * kPixel;
  for (std::int32_t i = 0; i < height; ++i) {
    const std::uint8_t* s = yuy2 + static_cast<std::size_t>(height - 1 - i) * source_stride;
    std::uint8_t* d = rgb + static_cast<std::size_t>(i) * destination_stride;
    std::uint8_t* const row_end = d + row_bytes;
    int u_prev = 128;
    int v_prev = 128;
    if (pairs > 0) {
      // The first pair of a row has no left neighbour: both pixels take its own chroma.
      const int y0 = s[0];
      const int y1 = s[2];
      u_prev = s[1];
      v_prev = s[3];
      StorePixel<kPixel>(y0, u_prev, v_prev, d);
      StorePixel<kPixel>(y1, u_prev, v_prev, d + kPixel);
      s += 4;
      d += 2 * kPixel;
    }
    for (std::int32_t p = 1; p < pairs; ++p) {
      // All four bytes are read before any store, which may alias them as far as the compiler
      // knows.
      const int y0 = s[0];
      const int u = s[1];
      const int y1 = s[2];
      const int v = s[3];
      // The even pixel sits between two chroma samples and takes their truncated mean.
      StorePixel<kPixel>(y0, (u + u_prev) / 2, (v + v_prev) / 2, d);
      StorePixel<kPixel>(y1, u, v, d + kPixel);
      u_prev = u;
      v_prev = v;
      s += 4;
      d += 2 * kPixel;
    }
    // The trailing pixel of an odd-width row holds Y and U only; it keeps the last V seen.
    if (width & 1) StorePixel<kPixel>(s[0], s[1], v_prev, d);
    // Row padding up to the stride.
    std::memset(row_end, 0, destination_stride - row_bytes);
  }
}

std::uint32_t PictureSize(std::uint32_t stride, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return stride * static_cast<std::uint32_t>(height);
}

}  // namespace

void Rgb24ToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                 std::int32_t height) {
  RgbToYuy2<3>(rgb, yuy2, width, height, Rgb24Stride(width));
}

void Rgb32ToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                 std::int32_t height) {
  RgbToYuy2<4>(rgb, yuy2, width, height, static_cast<std::size_t>(width > 0 ? width : 0) * 4);
}

void UyvyToYuy2(const std::uint8_t* uyvy, std::uint8_t* yuy2, std::size_t n) {
  std::size_t i = 0;
  // Eight bytes at a time: swap the two bytes of every 16-bit half-word.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, uyvy + i, 8);
    w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
    std::memcpy(yuy2 + i, &w, 8);
  }
  for (; i + 2 <= n; i += 2) {
    const std::uint8_t a = uyvy[i];
    const std::uint8_t b = uyvy[i + 1];
    yuy2[i] = b;
    yuy2[i + 1] = a;
  }
  if (i < n) yuy2[i] = uyvy[i];
}

void YuvToBgr(int y, int u, int v, std::uint8_t* bgr) {
  YuvToBgrInline(y, u, v, bgr);
}

std::uint32_t Yuy2ToRgb24(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                          std::int32_t height) {
  const std::uint32_t stride = Rgb24Stride(width);
  Yuy2ToRgb<3>(yuy2, rgb, width, height, stride);
  return PictureSize(stride, width, height);
}

std::uint32_t Yuy2ToRgb32(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                          std::int32_t height) {
  const std::uint32_t stride = static_cast<std::uint32_t>(width > 0 ? width : 0) * 4u;
  Yuy2ToRgb<4>(yuy2, rgb, width, height, stride);
  return PictureSize(stride, width, height);
}
