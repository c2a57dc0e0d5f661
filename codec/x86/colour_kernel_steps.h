// SPDX-License-Identifier: BSD-2-Clause
// The row conversions between RGB and YUY2, written once over the register width. A level's file
// (colour_kernels_sse2.cpp, _avx2.cpp, _avx512.cpp) defines OVIDRAX_COLOUR_TARGET (its target
// attribute) and OVIDRAX_COLOUR_NAMESPACE (a namespace of its own, so each file's copy is its own
// entity, built for its own level only), includes this file, and instantiates the rows with a
// record W of its width: the lanes of vector_lanes.h (W::V, constants, Load, Store) and the
// pieces that differ between widths, each explained where it is defined:
//   kPixels                 pixels per step (8, 16, 32)
//   GreenTwice(pixels)      G | G << 16 of every B, G, R, x pixel
//   LoadRgb32(s, a, b)      kPixels RGB32 pixels to the two halves PixelsToYuy2 takes
//   LoadRgb24(s, a, b)      the same from RGB24; reads kRgb24Spare pixels past the step
//   FirstPreviousPairs(s, c) what stands for the four YUY2 bytes before pair 0 of c (pair 0
//                           itself) and the pairs after them
//   StoreRgb32(d, lo, hi)   Yuy2ToPixels' halves to kPixels RGB32 pixels
//   StoreRgb24(d, lo, hi)   the same to RGB24; writes kRgb24Spare pixels past the step, which
//                           the next step or the row's tail overwrites
// The arithmetic is the scalar rows', rearranged so that every product fits the 16 x 16 -> 32-bit
// multiply-add: a factor above 32767 is split into a multiple of 65536, which passes the final
// >> 16 unchanged, and a small rest; saturation to 0..255 is the pack instruction's (or a min and
// max), which equals the clamp table on its whole range. Every step works within 128-bit lanes;
// the wider widths' loads fill the lanes so that the in-lane packs and unpacks leave every output
// in pixel order. The last pixels of a row, where a whole step would leave it, go through the
// scalar row code.
#pragma once

#if !defined(OVIDRAX_COLOUR_TARGET) || !defined(OVIDRAX_COLOUR_NAMESPACE)
#error "a level's file defines OVIDRAX_COLOUR_TARGET and OVIDRAX_COLOUR_NAMESPACE first"
#endif

#include <cstddef>
#include <cstdint>

#include "codec/colour_coefficients.h"
#include "codec/scalar_kernels.h"
#include "codec/x86/vector_lanes.h"

namespace OVIDRAX_COLOUR_NAMESPACE {

// The format's factors as the 16-bit multiply-adds take them. The green weight 33039 does not fit
// a signed 16-bit factor: it is taken as 16520 + 16519 of G.
inline constexpr int kYFromGLow = kYFromG / 2 + 1;
inline constexpr int kYFromGHigh = kYFromG / 2;
static_assert(kYFromGLow + kYFromGHigh == kYFromG && kYFromGLow < 32768);
// YUY2 to B, G, R with dU = U - 128 and dV = V - 128: each channel is whole terms plus the high
// half of (Y * kYFraction + its dU and dV fractions' products + kRgbBias), with the factors split
// into a whole part and a 16-bit fraction: kRgbFromY = 65536 + 10773, kBFromU = 2 * 65536 + 1180,
// kGFromV = 65536 - 12255, kRFromV = 2 * 65536 - 26477, and green's dU product is blue's dU
// fraction less 26805:
//   B = Y + 2 dU + (...) >> 16,   G = Y - dV + (...) >> 16,   R = Y + 2 dV + (...) >> 16.
// kRgbBias is the rounding half less the luma offset's products, 16 * 65536 (the whole part, which
// passes the shift exactly) and 16 * kYFraction, so Y goes in as it stands; with the chroma
// offsets in dU and dV it is the same for every channel.
inline constexpr int kYFraction = kRgbFromY - 65536;
inline constexpr int kBFromUFraction = kBFromU - 2 * 65536;
inline constexpr int kGFromVFraction = 65536 - kGFromV;
inline constexpr int kRFromVFraction = 2 * 65536 - kRFromV;
inline constexpr int kGFromUBesideBlue = kGFromU + kBFromUFraction;
inline constexpr int kRgbBias = kRgbRounding - 16 * kYFraction - 16 * 65536;
// Two signed 16-bit factors as one 32-bit lane: low for the even, high for the odd 16-bit lane.
inline constexpr int FactorPair(int low, int high) {
  return static_cast<int>(static_cast<unsigned>(high) << 16 |
                          (static_cast<unsigned>(low) & 0xFFFF));
}

// Y of every B, G, R, x pixel (x ignored) in its 32-bit lane; blue_red holds B | R << 16.
template <typename W>
OVIDRAX_COLOUR_TARGET inline typename W::V LumaOf(typename W::V pixels, typename W::V blue_red) {
  using namespace lanes;
  // 6416 B + 16829 R, and 33039 G as (16520 + 16519) G.
  const auto sum =
      Add32(MultiplyAdd16(blue_red, W::Set32(FactorPair(kYFromB, kYFromR))),
            MultiplyAdd16(W::GreenTwice(pixels), W::Set32(FactorPair(kYFromGLow, kYFromGHigh))));
  return ShiftRightSigned32<16>(Add32(sum, W::Set32(kYBias)));
}

// U, V of two pairs from B | R << 16 of their pixels and q of each pair in all four 16-bit lanes
// of its 64 bits: the pair's sums S in both 32-bit lanes, q put beside them (S(B), q, q, S(R)).
template <typename W>
OVIDRAX_COLOUR_TARGET inline typename W::V ChromaOfPairs(typename W::V blue_red, typename W::V q) {
  using namespace lanes;
  const auto k = W::Set64(
      static_cast<long long>(FactorPair(kVFromRedDifference, 32 * kVFromRedDifference)) << 32 |
      static_cast<unsigned>(FactorPair(32 * kUFromBlueDifference, kUFromBlueDifference)));
  const auto sums = Add16(blue_red, Shuffle32<_MM_SHUFFLE(2, 3, 0, 1)>(blue_red));
  return ShiftRightSigned32<16>(
      Add32(MultiplyAdd16(Blend16<0x66>(sums, q), k), W::Set32(kChromaBias)));
}

// U, V of the pixel pairs of a and b (B | R << 16 of each pixel, as LumaOf takes them) in 32-bit
// lanes, U0, V0, U1, V1 of a's and of b's pairs; y holds Y0..Y7 of each 128-bit lane in 16-bit
// lanes. With D = Y0 + Y1 - 32 (0..438: Y is 16..235) and S the pair's sum of blue or red,
//   bs >> 10 = ((S << 15) - D * 38155) >> 10 = 32 S + q,   q = -ceil(D * 38155 / 1024),
// and D * 38155 / 1024 is a whole number only for D = 0 (38155 is odd, D < 1024), so
// q = -floor(D * 38155 / 1024) - (D > 0), where the floor is the high half of 64 D * 38155, one
// 16-bit multiply. Then U = (S * 32 * 507 + q * 507 + bias) >> 16, one multiply-add of (S, q),
// and V likewise; U's pair (S, q) and V's (q, S) are the 16-bit lanes of a 64-bit lane.
template <typename W>
OVIDRAX_COLOUR_TARGET inline void ChromaOf(typename W::V blue_red_a, typename W::V blue_red_b,
                                           typename W::V y, typename W::V& uv_a,
                                           typename W::V& uv_b) {
  using namespace lanes;
  // 64 D of each pair in both halves of its 32-bit lane: pairs 0, 1 are a's, 2, 3 b's.
  const auto d = Sub32(MultiplyAdd16(y, W::Set16(64)), W::Set32(64 * 32));
  const auto d2 = Or(d, ShiftLeft32<16>(d));
  const auto q =
      Sub16(Greater16(d2, W::Zero()), MultiplyHighUnsigned16(d2, W::Set16(kLumaStretch)));
  uv_a = ChromaOfPairs<W>(blue_red_a, UnpackLow32(q, q));
  uv_b = ChromaOfPairs<W>(blue_red_b, UnpackHigh32(q, q));
}

// B, G, R, x pixels (a: pixels 0..3 of each 128-bit lane's eight, b: 4..7) to YUY2.
template <typename W>
OVIDRAX_COLOUR_TARGET inline typename W::V PixelsToYuy2(typename W::V a, typename W::V b) {
  using namespace lanes;
  const auto mask = W::Set32(0x00FF00FF);
  const auto br_a = And(a, mask);
  const auto br_b = And(b, mask);
  const auto y = Pack32To16(LumaOf<W>(a, br_a), LumaOf<W>(b, br_b));
  typename W::V uv_a;
  typename W::V uv_b;
  ChromaOf<W>(br_a, br_b, y, uv_a, uv_b);
  const auto bytes = Pack16To8(y, Pack32To16(uv_a, uv_b));
  return UnpackLow8(bytes, UnpackHigh64(bytes, bytes));
}

// The high halves of even and odd, each 32-bit lane's pair of pixels, in the even and odd 16-bit
// lanes: the odd one stays where it is.
template <typename W>
OVIDRAX_COLOUR_TARGET inline typename W::V HighHalves(typename W::V even, typename W::V odd) {
  using namespace lanes;
  return WithOddOf16(ShiftRight32<16>(even), odd);
}

// YUY2 to B, G, R, 0 pixels 0..3 (lo) and 4..7 (hi) of each 128-bit lane's eight: cur holds the
// lane's four pairs, prev the four bytes before them and its first three pairs. Each 32-bit lane
// is one pair (Y0, U, Y1, V), worked on in place: the multiply-add pairs of its even and odd pixel
// are its own 16-bit halves, blended, so no byte moves between lanes until the pixels are put
// together.
template <typename W>
OVIDRAX_COLOUR_TARGET inline void Yuy2ToPixels(typename W::V cur, typename W::V prev,
                                               typename W::V& lo, typename W::V& hi) {
  using namespace lanes;
  // dU, dV of each pair, and of its even pixel: the truncated mean with the previous pair's.
  const auto c = ShiftRight16<8>(cur);
  const auto mid = W::Set16(128);
  const auto mean = Sub16(ShiftRight16<1>(Add16(c, ShiftRight16<8>(prev))), mid);
  const auto own = Sub16(c, mid);
  // Y0, Y1 in the 16-bit lanes.
  const auto y = And(cur, W::Set16(0xFF));
  // The fractions, from the pairs each 32-bit lane has in its halves without a shift: red of the
  // even pixel from (Y0, mean dV), blue of the odd one from (dU, Y1); blue of the even pixel is its
  // red plus dU * 1180 + dV * 26477 of the mean, red of the odd one its blue less dU * 1180 +
  // dV * 26477 of its own; green is blue plus dU * -26805 + dV * 12255 of the pixel's chroma.
  const auto bias = W::Set32(kRgbBias);
  const auto kr = W::Set32(FactorPair(kYFraction, -kRFromVFraction));
  const auto kb_reversed = W::Set32(FactorPair(kBFromUFraction, kYFraction));
  const auto k_blue_less_red = W::Set32(FactorPair(kBFromUFraction, kRFromVFraction));
  const auto k_red_less_blue = W::Set32(FactorPair(-kBFromUFraction, -kRFromVFraction));
  const auto kuv = W::Set32(FactorPair(-kGFromUBesideBlue, kGFromVFraction));
  const auto red_even = Add32(MultiplyAdd16(Blend16<0xAA>(y, mean), kr), bias);
  const auto blue_even = Add32(red_even, MultiplyAdd16(mean, k_blue_less_red));
  const auto blue_odd = Add32(MultiplyAdd16(Blend16<0xAA>(own, y), kb_reversed), bias);
  const auto red_odd = Add32(blue_odd, MultiplyAdd16(own, k_red_less_blue));
  const auto xb = HighHalves<W>(blue_even, blue_odd);
  const auto xg = HighHalves<W>(Add32(blue_even, MultiplyAdd16(mean, kuv)),
                                Add32(blue_odd, MultiplyAdd16(own, kuv)));
  const auto xr = HighHalves<W>(red_even, red_odd);
  // The whole terms; dU and dV in pixel order: mean, own, mean, own.
  const auto u = WithEvenOf16(mean, ShiftLeft32<16>(own));
  const auto v = WithOddOf16(ShiftRight32<16>(mean), own);
  const auto b = Add16(Add16(y, Add16(u, u)), xb);
  const auto g = Add16(Sub16(y, v), xg);
  const auto r = Add16(Add16(y, Add16(v, v)), xr);
  const auto bg = Pack16To8(b, g);
  const auto b_g = UnpackLow8(bg, UnpackHigh64(bg, bg));
  // R, 0 in every 16-bit lane: r saturated to 0..255 in place.
  const auto r_0 = Min16(Max16(r, W::Zero()), W::Set16(255));
  lo = UnpackLow16(b_g, r_0);
  hi = UnpackHigh16(b_g, r_0);
}

template <typename W>
OVIDRAX_COLOUR_TARGET void Rgb32RowToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                          std::int32_t width) {
  std::int32_t x = 0;
  for (; x + W::kPixels <= width; x += W::kPixels) {
    typename W::V a;
    typename W::V b;
    W::LoadRgb32(rgb + static_cast<std::size_t>(x) * 4, a, b);
    W::Store(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2<W>(a, b));
  }
  Rgb32RowToYuy2From(rgb, yuy2, width, x / 2);
}

template <typename W>
OVIDRAX_COLOUR_TARGET void Rgb24RowToYuy2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                          std::int32_t width) {
  std::int32_t x = 0;
  for (; x + W::kPixels + W::kRgb24Spare <= width; x += W::kPixels) {
    typename W::V a;
    typename W::V b;
    W::LoadRgb24(rgb + static_cast<std::size_t>(x) * 3, a, b);
    W::Store(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2<W>(a, b));
  }
  Rgb24RowToYuy2From(rgb, yuy2, width, x / 2);
}

template <typename W, int kRgbPixel>
OVIDRAX_COLOUR_TARGET inline void StoreRgb(std::uint8_t* d, typename W::V lo, typename W::V hi) {
  if constexpr (kRgbPixel == 4) {
    W::StoreRgb32(d, lo, hi);
  } else {
    W::StoreRgb24(d, lo, hi);
  }
}

// Both YUY2-to-RGB rows; kRgbPixel is the output pixel size (3 or 4). The first step takes its
// chroma before pair 0 from pair 0 itself; the others load the four bytes before them, two steps
// at a time while they fit (both steps' arithmetic side by side before the stores).
template <typename W, int kRgbPixel>
OVIDRAX_COLOUR_TARGET inline void Yuy2RowToRgb(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                               std::int32_t width) {
  constexpr std::int32_t kPairs = W::kPixels / 2;
  constexpr std::int32_t kSpare = kRgbPixel == 3 ? W::kRgb24Spare : 0;
  std::int32_t p = 0;
  if (W::kPixels + kSpare <= width) {
    typename W::V lo;
    typename W::V hi;
    const auto first = W::Load(yuy2);
    Yuy2ToPixels<W>(first, W::FirstPreviousPairs(yuy2, first), lo, hi);
    StoreRgb<W, kRgbPixel>(rgb, lo, hi);
    for (p = kPairs; 2 * p + 2 * W::kPixels + kSpare <= width; p += 2 * kPairs) {
      const std::uint8_t* s = yuy2 + static_cast<std::size_t>(p) * 4;
      typename W::V lo2;
      typename W::V hi2;
      Yuy2ToPixels<W>(W::Load(s), W::Load(s - 4), lo, hi);
      Yuy2ToPixels<W>(W::Load(s + 2 * W::kPixels), W::Load(s + 2 * W::kPixels - 4), lo2, hi2);
      StoreRgb<W, kRgbPixel>(rgb + static_cast<std::size_t>(p) * 2 * kRgbPixel, lo, hi);
      StoreRgb<W, kRgbPixel>(rgb + static_cast<std::size_t>(p + kPairs) * 2 * kRgbPixel, lo2, hi2);
    }
    for (; 2 * p + W::kPixels + kSpare <= width; p += kPairs) {
      const std::uint8_t* s = yuy2 + static_cast<std::size_t>(p) * 4;
      Yuy2ToPixels<W>(W::Load(s), W::Load(s - 4), lo, hi);
      StoreRgb<W, kRgbPixel>(rgb + static_cast<std::size_t>(p) * 2 * kRgbPixel, lo, hi);
    }
  }
  if constexpr (kRgbPixel == 4) {
    Yuy2RowToRgb32From(yuy2, rgb, width, p);
  } else {
    Yuy2RowToRgb24From(yuy2, rgb, width, p);
  }
}

template <typename W>
OVIDRAX_COLOUR_TARGET void Yuy2RowToRgb32(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                          std::int32_t width) {
  Yuy2RowToRgb<W, 4>(yuy2, rgb, width);
}

template <typename W>
OVIDRAX_COLOUR_TARGET void Yuy2RowToRgb24(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                          std::int32_t width) {
  Yuy2RowToRgb<W, 3>(yuy2, rgb, width);
}

}  // namespace OVIDRAX_COLOUR_NAMESPACE
