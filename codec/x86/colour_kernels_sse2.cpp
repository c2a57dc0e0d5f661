// SPDX-License-Identifier: BSD-2-Clause
// SSE2 forms of the row conversions. The arithmetic is the scalar code's, rearranged so that every
// product fits the 16 x 16 -> 32-bit multiply-add: a factor above 32767 is split into a multiple
// of 65536, which passes the final >> 16 unchanged, and a small rest; saturation to 0..255 is the
// pack instruction's, which equals the clamp table on its whole range. The last pixels of a row,
// where a vector access would leave the row, go through the scalar row code.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

#include <immintrin.h>

#include "codec/scalar_kernels.h"

namespace {

// Y0..Y3 of four B, G, R, x pixels (x ignored) in 32-bit lanes; blue_red holds B | R << 16.
OVIDRAX_SSE2 inline __m128i LumaOf(__m128i pixels, __m128i blue_red) {
  const __m128i g = _mm_and_si128(_mm_srli_epi32(pixels, 8), _mm_set1_epi32(0xFF));
  const __m128i gg = _mm_or_si128(g, _mm_slli_epi32(g, 16));
  // 6416 B + 16829 R, and 33039 G as (16520 + 16519) G.
  const __m128i sum =
      _mm_add_epi32(_mm_madd_epi16(blue_red, _mm_set1_epi32(kYFromR << 16 | kYFromB)),
                    _mm_madd_epi16(gg, _mm_set1_epi32(kYFromGHigh << 16 | kYFromGLow)));
  return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kYBias)), 16);
}

// U0, V0, U1, V1 in 32-bit lanes for the two pixel pairs of blue_red and y.
OVIDRAX_SSE2 inline __m128i ChromaOf(__m128i blue_red, __m128i y) {
  // Pair sums in lanes 0 and 2.
  const __m128i y_sum = _mm_add_epi32(y, _mm_srli_epi64(y, 32));
  const __m128i br_sum = _mm_add_epi32(blue_red, _mm_srli_epi64(blue_red, 32));
  // (Y0 + Y1 - 32) * 38155 is below 2^32: the unsigned 32 x 32 -> 64-bit multiply of lanes 0, 2.
  const __m128i t =
      _mm_mul_epu32(_mm_sub_epi32(y_sum, _mm_set1_epi32(32)), _mm_set1_epi32(kLumaStretch));
  const __m128i bs =
      _mm_sub_epi32(_mm_slli_epi32(_mm_and_si128(br_sum, _mm_set1_epi32(0xFFFF)), 15), t);
  const __m128i rs = _mm_sub_epi32(_mm_slli_epi32(_mm_srli_epi32(br_sum, 16), 15), t);
  // bs >> 10 and rs >> 10 fit 16 bits: lanes bs0, rs0, bs1, rs1 times 507, 642, 507, 642.
  const __m128i shifted =
      _mm_or_si128(_mm_and_si128(_mm_srai_epi32(bs, 10), _mm_set_epi32(0, -1, 0, -1)),
                   _mm_slli_epi64(_mm_srai_epi32(rs, 10), 32));
  const __m128i products =
      _mm_madd_epi16(shifted, _mm_set_epi32(kVFromRedDifference, kUFromBlueDifference,
                                            kVFromRedDifference, kUFromBlueDifference));
  return _mm_srai_epi32(_mm_add_epi32(products, _mm_set1_epi32(kChromaBias)), 16);
}

// Eight B, G, R, x pixels (a: 0..3, b: 4..7) to 16 bytes of YUY2.
OVIDRAX_SSE2 inline __m128i PixelsToYuy2(__m128i a, __m128i b) {
  const __m128i mask = _mm_set1_epi32(0x00FF00FF);
  const __m128i br_a = _mm_and_si128(a, mask);
  const __m128i br_b = _mm_and_si128(b, mask);
  const __m128i y_a = LumaOf(a, br_a);
  const __m128i y_b = LumaOf(b, br_b);
  const __m128i y = _mm_packs_epi32(y_a, y_b);
  const __m128i uv = _mm_packs_epi32(ChromaOf(br_a, y_a), ChromaOf(br_b, y_b));
  const __m128i bytes = _mm_packus_epi16(y, uv);
  return _mm_unpacklo_epi8(bytes, _mm_unpackhi_epi64(bytes, bytes));
}

// Two RGB24 pixels in each 64-bit lane (B0 G0 R0 B1 G1 R1 . .) to B0 G0 R0 0 B1 G1 R1 0.
OVIDRAX_SSE2 inline __m128i Spread24(__m128i x) {
  return _mm_or_si128(_mm_and_si128(x, _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF)),
                      _mm_and_si128(_mm_slli_epi64(x, 8), _mm_set_epi32(0xFFFFFF, 0, 0xFFFFFF, 0)));
}

// The reverse: B0 G0 R0 0 B1 G1 R1 0 to six bytes B0 G0 R0 B1 G1 R1 and two zero bytes.
OVIDRAX_SSE2 inline __m128i Pack24(__m128i x) {
  return _mm_or_si128(
      _mm_and_si128(x, _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF)),
      _mm_and_si128(_mm_srli_epi64(x, 8), _mm_set_epi32(0xFFFF, static_cast<int>(0xFF000000u),
                                                        0xFFFF, static_cast<int>(0xFF000000u))));
}

OVIDRAX_SSE2 inline __m128i Load64(const std::uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

OVIDRAX_SSE2 inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

OVIDRAX_SSE2 inline void Store64(std::uint8_t* p, __m128i x) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x);
}

OVIDRAX_SSE2 inline void Store128(std::uint8_t* p, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

// (a + 32768) >> 16 and (b + 32768) >> 16, in eight 16-bit lanes.
OVIDRAX_SSE2 inline __m128i RoundedHigh(__m128i a, __m128i b, int bias) {
  const __m128i k = _mm_set1_epi32(bias);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(a, k), 16),
                         _mm_srai_epi32(_mm_add_epi32(b, k), 16));
}

// Eight pixels of YUY2 (cur: pairs 0..3; prev: the four bytes before them and pairs 0..2) to
// B, G, R, 0 pixels 0..3 (lo) and 4..7 (hi).
OVIDRAX_SSE2 inline void Yuy2ToPixels(__m128i cur, __m128i prev, __m128i& lo, __m128i& hi) {
  const __m128i low_bytes = _mm_set1_epi16(0xFF);
  const __m128i c = _mm_srli_epi16(cur, 8);
  // The even pixels' chroma: the truncated mean with the previous pair's.
  const __m128i mean = _mm_srli_epi16(_mm_add_epi16(c, _mm_srli_epi16(prev, 8)), 1);
  const __m128i l = _mm_shuffle_epi32(_mm_unpacklo_epi16(mean, c), _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i h = _mm_shuffle_epi32(_mm_unpackhi_epi16(mean, c), _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i u = _mm_unpacklo_epi64(l, h);
  const __m128i v = _mm_unpackhi_epi64(l, h);
  const __m128i y = _mm_and_si128(cur, low_bytes);
  // (dy * 76309 + du * 132252 + 32768) >> 16 for dy = Y - 16, du = U - 128 with 76309 = 65536 +
  // 10773, 132252 = 2 * 65536 + 1180, 53281 = 65536 - 12255 and 104595 = 2 * 65536 - 26477; the
  // offsets are in the biases.
  const __m128i yu_lo = _mm_unpacklo_epi16(y, u);
  const __m128i yu_hi = _mm_unpackhi_epi16(y, u);
  const __m128i yv_lo = _mm_unpacklo_epi16(y, v);
  const __m128i yv_hi = _mm_unpackhi_epi16(y, v);
  const __m128i kb = _mm_set1_epi32(kBFromUFraction << 16 | kYFraction);
  const __m128i kr = _mm_set1_epi32(static_cast<int>(static_cast<unsigned>(-kRFromVFraction) << 16 |
                                                     static_cast<unsigned>(kYFraction)));
  // Green's products are blue's (Y * 10773 + U * 1180) and U * -26805 + V * 12255 from the U, V
  // pairs of every pixel, which are the chroma lanes in pixel order: mean, own, mean, own.
  const __m128i kuv = _mm_set1_epi32(kGFromVFraction << 16 | (-kGFromUBesideBlue & 0xFFFF));
  const __m128i uv_lo = _mm_unpacklo_epi32(mean, c);
  const __m128i uv_hi = _mm_unpackhi_epi32(mean, c);
  const __m128i blue_lo = _mm_madd_epi16(yu_lo, kb);
  const __m128i blue_hi = _mm_madd_epi16(yu_hi, kb);
  const __m128i xb = RoundedHigh(blue_lo, blue_hi, kBlueBias);
  const __m128i xg = RoundedHigh(_mm_add_epi32(blue_lo, _mm_madd_epi16(uv_lo, kuv)),
                                 _mm_add_epi32(blue_hi, _mm_madd_epi16(uv_hi, kuv)), kGreenBias);
  const __m128i xr = RoundedHigh(_mm_madd_epi16(yv_lo, kr), _mm_madd_epi16(yv_hi, kr), kRedBias);
  const __m128i b = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(u, u)), xb);
  const __m128i g = _mm_add_epi16(_mm_sub_epi16(y, v), xg);
  const __m128i r = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(v, v)), xr);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bg = _mm_packus_epi16(b, g);
  const __m128i b_g = _mm_unpacklo_epi8(bg, _mm_unpackhi_epi64(bg, bg));
  // R, 0 in every 16-bit lane: r saturated to 0..255 in place.
  const __m128i r_0 = _mm_min_epi16(_mm_max_epi16(r, zero), _mm_set1_epi16(255));
  lo = _mm_unpacklo_epi16(b_g, r_0);
  hi = _mm_unpackhi_epi16(b_g, r_0);
}

// The four bytes before pair p of a row, and pairs p..p+2; for p = 0 pair 0 stands in for them.
OVIDRAX_SSE2 inline __m128i PreviousPairs(const std::uint8_t* s, std::int32_t p, __m128i cur) {
  if (p > 0) return Load128(s - 4);
  return _mm_or_si128(_mm_slli_si128(cur, 4), _mm_and_si128(cur, _mm_set_epi32(0, 0, 0, -1)));
}

}  // namespace

OVIDRAX_SSE2 void Rgb24RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  std::int32_t x = 0;
  // Eight pixels per step from four 8-byte loads, the last of which reads two bytes past the
  // eight pixels: one more pixel must follow in the row.
  for (; x + 9 <= width; x += 8) {
    const std::uint8_t* s = rgb + static_cast<std::size_t>(x) * 3;
    const __m128i a = Spread24(_mm_unpacklo_epi64(Load64(s), Load64(s + 6)));
    const __m128i b = Spread24(_mm_unpacklo_epi64(Load64(s + 12), Load64(s + 18)));
    Store128(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2(a, b));
  }
  Rgb24RowToYuy2From(rgb, yuy2, width, x / 2);
}

OVIDRAX_SSE2 void Rgb32RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  std::int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const std::uint8_t* s = rgb + static_cast<std::size_t>(x) * 4;
    Store128(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2(Load128(s), Load128(s + 16)));
  }
  Rgb32RowToYuy2From(rgb, yuy2, width, x / 2);
}

OVIDRAX_SSE2 void Yuy2RowToRgb24Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  std::int32_t p = 0;
  // Four pairs per step, stored as four 8-byte writes six bytes apart: the last writes two bytes
  // past the eight pixels, which the next step or the tail overwrites; one more pixel must follow.
  for (; 2 * p + 9 <= width; p += 4) {
    const std::uint8_t* s = yuy2 + static_cast<std::size_t>(p) * 4;
    std::uint8_t* d = rgb + static_cast<std::size_t>(p) * 6;
    const __m128i cur = Load128(s);
    __m128i lo;
    __m128i hi;
    Yuy2ToPixels(cur, PreviousPairs(s, p, cur), lo, hi);
    lo = Pack24(lo);
    hi = Pack24(hi);
    Store64(d, lo);
    Store64(d + 6, _mm_unpackhi_epi64(lo, lo));
    Store64(d + 12, hi);
    Store64(d + 18, _mm_unpackhi_epi64(hi, hi));
  }
  Yuy2RowToRgb24From(yuy2, rgb, width, p);
}

OVIDRAX_SSE2 void Yuy2RowToRgb32Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  std::int32_t p = 0;
  for (; 2 * p + 8 <= width; p += 4) {
    const std::uint8_t* s = yuy2 + static_cast<std::size_t>(p) * 4;
    std::uint8_t* d = rgb + static_cast<std::size_t>(p) * 8;
    const __m128i cur = Load128(s);
    __m128i lo;
    __m128i hi;
    Yuy2ToPixels(cur, PreviousPairs(s, p, cur), lo, hi);
    Store128(d, lo);
    Store128(d + 16, hi);
  }
  Yuy2RowToRgb32From(yuy2, rgb, width, p);
}

#endif
