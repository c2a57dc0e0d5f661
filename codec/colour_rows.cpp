// SPDX-License-Identifier: BSD-2-Clause
// The scalar row conversions: the reference arithmetic of the colour conversions.
#include <cstring>

#include "codec/colour_coefficients.h"
#include "codec/colour_conversion.h"
#include "codec/scalar_kernels.h"

namespace {

inline std::uint8_t Clamp(int v) {
  return ClampTable[kClampOrigin + v];
}

inline int LumaOf(int b, int g, int r) {
  return (kYFromB * b + kYFromG * g + kYFromR * r + kYBias) >> 16;
}

// One pixel pair (B, G, R at p0 and p1) to Y0, U, Y1, V.
inline void RgbPairToYuy2(const std::uint8_t* p0, const std::uint8_t* p1, std::uint8_t* out) {
  const int y0 = LumaOf(p0[0], p0[1], p0[2]);
  const int y1 = LumaOf(p1[0], p1[1], p1[2]);
  // The pair's mean luma without its offset, stretched by 255/219, in 16 fraction bits.
  const int t = (y0 + y1 - 32) * kLumaStretch;
  const int bs = ((p0[0] + p1[0]) << 15) - t;
  const int rs = ((p0[2] + p1[2]) << 15) - t;
  out[0] = static_cast<std::uint8_t>(y0);
  out[1] = Clamp((((bs >> 10) * kUFromBlueDifference) + kChromaBias) >> 16);
  out[2] = static_cast<std::uint8_t>(y1);
  out[3] = Clamp((((rs >> 10) * kVFromRedDifference) + kChromaBias) >> 16);
}

// Both RGB-to-YUY2 rows; only the source pixel size differs. Four pixel pairs per step, then the
// partial last group pair by pair with the same arithmetic. The trailing pixel of an odd-width row
// is converted as a pair with a copy of itself; its two YUY2 bytes take the luma and the blue
// difference.
template <std::size_t kPixel>
void RgbRowToYuy2(const std::uint8_t* s, std::uint8_t* d, std::int32_t width,
                  std::int32_t first_pair) {
  const std::int32_t pairs = width / 2;
  s += static_cast<std::size_t>(first_pair) * 2 * kPixel;
  d += static_cast<std::size_t>(first_pair) * 4;
  std::int32_t p = first_pair;
  for (; p + 4 <= pairs; p += 4) {
    RgbPairToYuy2(s, s + kPixel, d);
    RgbPairToYuy2(s + 2 * kPixel, s + 3 * kPixel, d + 4);
    RgbPairToYuy2(s + 4 * kPixel, s + 5 * kPixel, d + 8);
    RgbPairToYuy2(s + 6 * kPixel, s + 7 * kPixel, d + 12);
    s += 8 * kPixel;
    d += 16;
  }
  for (; p < pairs; ++p) {
    RgbPairToYuy2(s, s + kPixel, d);
    s += 2 * kPixel;
    d += 4;
  }
  if (width & 1) {
    std::uint8_t pair[4];
    RgbPairToYuy2(s, s, pair);
    d[0] = pair[0];
    d[1] = pair[1];
  }
}

// B, G, R of one pixel into out[0..2].
inline void YuvToBgrInline(int y, int u, int v, std::uint8_t* out) {
  const int yy = (y - 16) * kRgbFromY;
  const int du = u - 128;
  const int dv = v - 128;
  out[0] = Clamp((yy + du * kBFromU + kRgbRounding) >> 16);
  out[1] = Clamp((yy - du * kGFromU - dv * kGFromV + kRgbRounding) >> 16);
  out[2] = Clamp((yy + dv * kRFromV + kRgbRounding) >> 16);
}

template <std::size_t kPixel>
inline void StorePixel(int y, int u, int v, std::uint8_t* out) {
  YuvToBgrInline(y, u, v, out);
  if constexpr (kPixel == 4) out[3] = 0;
}

// Both YUY2-to-RGB rows; kPixel is the output pixel size (3 or 4).
template <std::size_t kPixel>
void Yuy2RowToRgb(const std::uint8_t* s, std::uint8_t* d, std::int32_t width,
                  std::int32_t first_pair) {
  const std::int32_t pairs = width / 2;
  int u_prev = 128;
  int v_prev = 128;
  std::int32_t p = first_pair;
  s += static_cast<std::size_t>(first_pair) * 4;
  d += static_cast<std::size_t>(first_pair) * 2 * kPixel;
  if (p > 0) {
    u_prev = s[-3];
    v_prev = s[-1];
  } else if (pairs > 0) {
    // The first pair of a row has no left neighbour: both pixels take its own chroma.
    u_prev = s[1];
    v_prev = s[3];
    StorePixel<kPixel>(s[0], u_prev, v_prev, d);
    StorePixel<kPixel>(s[2], u_prev, v_prev, d + kPixel);
    s += 4;
    d += 2 * kPixel;
    p = 1;
  }
  for (; p < pairs; ++p) {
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
}

}  // namespace

void YuvToBgr(int y, int u, int v, std::uint8_t* bgr) {
  YuvToBgrInline(y, u, v, bgr);
}

void Rgb24RowToYuy2From(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                        std::int32_t first_pair) {
  RgbRowToYuy2<3>(rgb, yuy2, width, first_pair);
}

void Rgb32RowToYuy2From(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                        std::int32_t first_pair) {
  RgbRowToYuy2<4>(rgb, yuy2, width, first_pair);
}

void Yuy2RowToRgb24From(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                        std::int32_t first_pair) {
  Yuy2RowToRgb<3>(yuy2, rgb, width, first_pair);
}

void Yuy2RowToRgb32From(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                        std::int32_t first_pair) {
  Yuy2RowToRgb<4>(yuy2, rgb, width, first_pair);
}

void Rgb24RowToYuy2Scalar(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width) {
  RgbRowToYuy2<3>(rgb, yuy2, width, 0);
}

void Rgb32RowToYuy2Scalar(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width) {
  RgbRowToYuy2<4>(rgb, yuy2, width, 0);
}

void Yuy2RowToRgb24Scalar(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width) {
  Yuy2RowToRgb<3>(yuy2, rgb, width, 0);
}

void Yuy2RowToRgb32Scalar(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width) {
  Yuy2RowToRgb<4>(yuy2, rgb, width, 0);
}

void SwapBytePairsScalar(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  // Eight bytes at a time: swap the two bytes of every 16-bit half-word.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, in + i, 8);
    w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
    std::memcpy(out + i, &w, 8);
  }
  for (; i + 2 <= n; i += 2) {
    const std::uint8_t a = in[i];
    const std::uint8_t b = in[i + 1];
    out[i] = b;
    out[i + 1] = a;
  }
  if (i < n) out[i] = in[i];
}
