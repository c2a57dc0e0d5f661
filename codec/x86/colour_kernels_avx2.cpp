// SPDX-License-Identifier: BSD-2-Clause
// AVX2 forms of the row conversions: the arithmetic of the SSE2 forms (see
// colour_kernels_sse2.cpp) in both 128-bit lanes at once, sixteen pixels per step. The lanes are
// filled so that the in-lane packs and unpacks leave every output in pixel order.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

#include <immintrin.h>

#include "codec/scalar_kernels.h"

namespace {

OVIDRAX_AVX2 inline __m256i LumaOf(__m256i pixels, __m256i blue_red) {
  // G | G << 16 of every pixel.
  const __m256i gg = _mm256_shuffle_epi8(
      pixels, _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1, 1, -1, 1,
                               -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1));
  const __m256i sum =
      _mm256_add_epi32(_mm256_madd_epi16(blue_red, _mm256_set1_epi32(kYFromR << 16 | kYFromB)),
                       _mm256_madd_epi16(gg, _mm256_set1_epi32(kYFromGHigh << 16 | kYFromGLow)));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kYBias)), 16);
}

OVIDRAX_AVX2 inline __m256i ChromaOf(__m256i blue_red, __m256i y) {
  const __m256i y_sum = _mm256_add_epi32(y, _mm256_srli_epi64(y, 32));
  const __m256i br_sum = _mm256_add_epi32(blue_red, _mm256_srli_epi64(blue_red, 32));
  const __m256i t = _mm256_mul_epu32(_mm256_sub_epi32(y_sum, _mm256_set1_epi32(32)),
                                     _mm256_set1_epi32(kLumaStretch));
  const __m256i bs = _mm256_sub_epi32(
      _mm256_slli_epi32(_mm256_and_si256(br_sum, _mm256_set1_epi32(0xFFFF)), 15), t);
  const __m256i rs = _mm256_sub_epi32(_mm256_slli_epi32(_mm256_srli_epi32(br_sum, 16), 15), t);
  const __m256i shifted =
      _mm256_or_si256(_mm256_and_si256(_mm256_srai_epi32(bs, 10), _mm256_set1_epi64x(0xFFFFFFFF)),
                      _mm256_slli_epi64(_mm256_srai_epi32(rs, 10), 32));
  const __m256i products = _mm256_madd_epi16(
      shifted,
      _mm256_set1_epi64x(static_cast<long long>(kVFromRedDifference) << 32 | kUFromBlueDifference));
  return _mm256_srai_epi32(_mm256_add_epi32(products, _mm256_set1_epi32(kChromaBias)), 16);
}

// Sixteen B, G, R, x pixels, a: 0..3 | 8..11 and b: 4..7 | 12..15, to 32 bytes of YUY2.
OVIDRAX_AVX2 inline __m256i PixelsToYuy2(__m256i a, __m256i b) {
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i br_a = _mm256_and_si256(a, mask);
  const __m256i br_b = _mm256_and_si256(b, mask);
  const __m256i y_a = LumaOf(a, br_a);
  const __m256i y_b = LumaOf(b, br_b);
  const __m256i y = _mm256_packs_epi32(y_a, y_b);
  const __m256i uv = _mm256_packs_epi32(ChromaOf(br_a, y_a), ChromaOf(br_b, y_b));
  const __m256i bytes = _mm256_packus_epi16(y, uv);
  return _mm256_unpacklo_epi8(bytes, _mm256_unpackhi_epi64(bytes, bytes));
}

OVIDRAX_AVX2 inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

OVIDRAX_AVX2 inline __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

OVIDRAX_AVX2 inline __m256i Load2x128(const std::uint8_t* low, const std::uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(low)), Load128(high), 1);
}

OVIDRAX_AVX2 inline void Store128(std::uint8_t* p, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

OVIDRAX_AVX2 inline void Store256(std::uint8_t* p, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

OVIDRAX_AVX2 inline __m256i RoundedHigh(__m256i a, __m256i b, int bias) {
  const __m256i k = _mm256_set1_epi32(bias);
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, k), 16),
                            _mm256_srai_epi32(_mm256_add_epi32(b, k), 16));
}

// Sixteen pixels of YUY2 (cur: pairs 0..7; prev: the four bytes before them and pairs 0..6) to
// B, G, R, 0 pixels 0..3 | 8..11 (lo) and 4..7 | 12..15 (hi).
OVIDRAX_AVX2 inline void Yuy2ToPixels(__m256i cur, __m256i prev, __m256i& lo, __m256i& hi) {
  const __m256i c = _mm256_srli_epi16(cur, 8);
  const __m256i mean = _mm256_srli_epi16(_mm256_add_epi16(c, _mm256_srli_epi16(prev, 8)), 1);
  const __m256i l = _mm256_shuffle_epi32(_mm256_unpacklo_epi16(mean, c), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i h = _mm256_shuffle_epi32(_mm256_unpackhi_epi16(mean, c), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i u = _mm256_unpacklo_epi64(l, h);
  const __m256i v = _mm256_unpackhi_epi64(l, h);
  const __m256i y = _mm256_and_si256(cur, _mm256_set1_epi16(0xFF));
  const __m256i yu_lo = _mm256_unpacklo_epi16(y, u);
  const __m256i yu_hi = _mm256_unpackhi_epi16(y, u);
  const __m256i yv_lo = _mm256_unpacklo_epi16(y, v);
  const __m256i yv_hi = _mm256_unpackhi_epi16(y, v);
  const __m256i kb = _mm256_set1_epi32(kBFromUFraction << 16 | kYFraction);
  const __m256i kr = _mm256_set1_epi32(static_cast<int>(
      static_cast<unsigned>(-kRFromVFraction) << 16 | static_cast<unsigned>(kYFraction)));
  // Green's products are blue's (Y * 10773 + U * 1180) and U * -26805 + V * 12255 from the U, V
  // pairs of every pixel, which are the chroma lanes in pixel order: mean, own, mean, own.
  const __m256i kuv = _mm256_set1_epi32(kGFromVFraction << 16 | (-kGFromUBesideBlue & 0xFFFF));
  const __m256i uv_lo = _mm256_unpacklo_epi32(mean, c);
  const __m256i uv_hi = _mm256_unpackhi_epi32(mean, c);
  const __m256i blue_lo = _mm256_madd_epi16(yu_lo, kb);
  const __m256i blue_hi = _mm256_madd_epi16(yu_hi, kb);
  const __m256i xb = RoundedHigh(blue_lo, blue_hi, kBlueBias);
  const __m256i xg =
      RoundedHigh(_mm256_add_epi32(blue_lo, _mm256_madd_epi16(uv_lo, kuv)),
                  _mm256_add_epi32(blue_hi, _mm256_madd_epi16(uv_hi, kuv)), kGreenBias);
  const __m256i xr =
      RoundedHigh(_mm256_madd_epi16(yv_lo, kr), _mm256_madd_epi16(yv_hi, kr), kRedBias);
  const __m256i b = _mm256_add_epi16(_mm256_add_epi16(y, _mm256_add_epi16(u, u)), xb);
  const __m256i g = _mm256_add_epi16(_mm256_sub_epi16(y, v), xg);
  const __m256i r = _mm256_add_epi16(_mm256_add_epi16(y, _mm256_add_epi16(v, v)), xr);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bg = _mm256_packus_epi16(b, g);
  const __m256i b_g = _mm256_unpacklo_epi8(bg, _mm256_unpackhi_epi64(bg, bg));
  // R, 0 in every 16-bit lane: r saturated to 0..255 in place.
  const __m256i r_0 = _mm256_min_epi16(_mm256_max_epi16(r, zero), _mm256_set1_epi16(255));
  lo = _mm256_unpacklo_epi16(b_g, r_0);
  hi = _mm256_unpackhi_epi16(b_g, r_0);
}

// The four bytes before pair p of a row and pairs p..p+6; for p = 0 pair 0 stands in for them.
OVIDRAX_AVX2 inline __m256i PreviousPairs(const std::uint8_t* s, std::int32_t p, __m256i cur) {
  if (p > 0) return Load256(s - 4);
  const __m128i first = _mm256_castsi256_si128(cur);
  const __m128i low =
      _mm_or_si128(_mm_slli_si128(first, 4), _mm_and_si128(first, _mm_set_epi32(0, 0, 0, -1)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), Load128(s + 12), 1);
}

OVIDRAX_AVX2 void Yuy2RowToPixels(const std::uint8_t* s, std::int32_t p, __m256i& lo, __m256i& hi) {
  const __m256i cur = Load256(s);
  Yuy2ToPixels(cur, PreviousPairs(s, p, cur), lo, hi);
}

}  // namespace

OVIDRAX_AVX2 void Rgb24RowToYuy2Avx2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  // B, G, R of four pixels into the low 12 bytes of each lane, spread to B, G, R, 0.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  std::int32_t x = 0;
  // Sixteen pixels per step from four 16-byte loads 12 bytes apart, the last of which reads four
  // bytes past the sixteen pixels: two more pixels must follow in the row.
  for (; x + 18 <= width; x += 16) {
    const std::uint8_t* s = rgb + static_cast<std::size_t>(x) * 3;
    const __m256i a = _mm256_shuffle_epi8(Load2x128(s, s + 24), spread);
    const __m256i b = _mm256_shuffle_epi8(Load2x128(s + 12, s + 36), spread);
    Store256(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2(a, b));
  }
  Rgb24RowToYuy2From(rgb, yuy2, width, x / 2);
}

OVIDRAX_AVX2 void Rgb32RowToYuy2Avx2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  std::int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* s = rgb + static_cast<std::size_t>(x) * 4;
    const __m256i a = Load2x128(s, s + 32);
    const __m256i b = Load2x128(s + 16, s + 48);
    Store256(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2(a, b));
  }
  Rgb32RowToYuy2From(rgb, yuy2, width, x / 2);
}

OVIDRAX_AVX2 void Yuy2RowToRgb24Avx2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  // B, G, R, 0 of four pixels to twelve bytes B, G, R at the bottom of each lane.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::int32_t p = 0;
  // Eight pairs per step, stored as four 16-byte writes twelve bytes apart: the last writes four
  // bytes past the sixteen pixels, which the next step or the tail overwrites; two more pixels
  // must follow in the row.
  for (; 2 * p + 18 <= width; p += 8) {
    __m256i lo;
    __m256i hi;
    Yuy2RowToPixels(yuy2 + static_cast<std::size_t>(p) * 4, p, lo, hi);
    lo = _mm256_shuffle_epi8(lo, pack);
    hi = _mm256_shuffle_epi8(hi, pack);
    std::uint8_t* d = rgb + static_cast<std::size_t>(p) * 6;
    Store128(d, _mm256_castsi256_si128(lo));
    Store128(d + 12, _mm256_castsi256_si128(hi));
    Store128(d + 24, _mm256_extracti128_si256(lo, 1));
    Store128(d + 36, _mm256_extracti128_si256(hi, 1));
  }
  Yuy2RowToRgb24From(yuy2, rgb, width, p);
}

OVIDRAX_AVX2 void Yuy2RowToRgb32Avx2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  std::int32_t p = 0;
  for (; 2 * p + 16 <= width; p += 8) {
    __m256i lo;
    __m256i hi;
    Yuy2RowToPixels(yuy2 + static_cast<std::size_t>(p) * 4, p, lo, hi);
    std::uint8_t* d = rgb + static_cast<std::size_t>(p) * 8;
    Store256(d, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store256(d + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  Yuy2RowToRgb32From(yuy2, rgb, width, p);
}

#endif
