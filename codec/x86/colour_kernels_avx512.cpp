// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 forms of the row conversions: the arithmetic of the SSE2 forms (see
// colour_kernels_sse2.cpp) in four 128-bit lanes at once, 32 pixels per step. The byte
// permutes of AVX-512 VBMI bring the RGB24 pixels into the lanes and back, and masked loads and
// stores keep every access inside the row, so the vector steps run up to the last whole step.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

// GCC 12's AVX-512 shift and multiply intrinsics pass an undefined vector as the source of
// lanes that no mask leaves out, and the compiler then warns that it may be used uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "codec/scalar_kernels.h"

namespace {

OVIDRAX_AVX512 inline __m512i LumaOf(__m512i pixels, __m512i blue_red) {
  const __m512i g = _mm512_and_si512(_mm512_srli_epi32(pixels, 8), _mm512_set1_epi32(0xFF));
  const __m512i gg = _mm512_or_si512(g, _mm512_slli_epi32(g, 16));
  const __m512i sum =
      _mm512_add_epi32(_mm512_madd_epi16(blue_red, _mm512_set1_epi32(kYFromR << 16 | kYFromB)),
                       _mm512_madd_epi16(gg, _mm512_set1_epi32(kYFromGHigh << 16 | kYFromGLow)));
  return _mm512_srai_epi32(_mm512_add_epi32(sum, _mm512_set1_epi32(kYBias)), 16);
}

OVIDRAX_AVX512 inline __m512i ChromaOf(__m512i blue_red, __m512i y) {
  const __m512i y_sum = _mm512_add_epi32(y, _mm512_srli_epi64(y, 32));
  const __m512i br_sum = _mm512_add_epi32(blue_red, _mm512_srli_epi64(blue_red, 32));
  const __m512i t = _mm512_mul_epu32(_mm512_sub_epi32(y_sum, _mm512_set1_epi32(32)),
                                     _mm512_set1_epi32(kLumaStretch));
  const __m512i bs = _mm512_sub_epi32(
      _mm512_slli_epi32(_mm512_and_si512(br_sum, _mm512_set1_epi32(0xFFFF)), 15), t);
  const __m512i rs = _mm512_sub_epi32(_mm512_slli_epi32(_mm512_srli_epi32(br_sum, 16), 15), t);
  const __m512i shifted =
      _mm512_or_si512(_mm512_and_si512(_mm512_srai_epi32(bs, 10), _mm512_set1_epi64(0xFFFFFFFF)),
                      _mm512_slli_epi64(_mm512_srai_epi32(rs, 10), 32));
  const __m512i products = _mm512_madd_epi16(
      shifted,
      _mm512_set1_epi64(static_cast<long long>(kVFromRedDifference) << 32 | kUFromBlueDifference));
  return _mm512_srai_epi32(_mm512_add_epi32(products, _mm512_set1_epi32(kChromaBias)), 16);
}

// 32 B, G, R, x pixels, a: 0..3 | 8..11 | 16..19 | 24..27 and b: the four after each of those,
// to 64 bytes of YUY2.
OVIDRAX_AVX512 inline __m512i PixelsToYuy2(__m512i a, __m512i b) {
  const __m512i mask = _mm512_set1_epi32(0x00FF00FF);
  const __m512i br_a = _mm512_and_si512(a, mask);
  const __m512i br_b = _mm512_and_si512(b, mask);
  const __m512i y_a = LumaOf(a, br_a);
  const __m512i y_b = LumaOf(b, br_b);
  const __m512i y = _mm512_packs_epi32(y_a, y_b);
  const __m512i uv = _mm512_packs_epi32(ChromaOf(br_a, y_a), ChromaOf(br_b, y_b));
  const __m512i bytes = _mm512_packus_epi16(y, uv);
  return _mm512_unpacklo_epi8(bytes, _mm512_unpackhi_epi64(bytes, bytes));
}

OVIDRAX_AVX512 inline __m512i RoundedHigh(__m512i a, __m512i b) {
  const __m512i round = _mm512_set1_epi32(32768);
  return _mm512_packs_epi32(_mm512_srai_epi32(_mm512_add_epi32(a, round), 16),
                            _mm512_srai_epi32(_mm512_add_epi32(b, round), 16));
}

// 32 pixels of YUY2 (cur: pairs 0..15; prev: the four bytes before them and pairs 0..14) to
// B, G, R, 0 pixels 0..15 (first) and 16..31 (second).
OVIDRAX_AVX512 inline void Yuy2ToPixels(__m512i cur, __m512i prev, __m512i& first,
                                        __m512i& second) {
  const __m512i c = _mm512_srli_epi16(cur, 8);
  const __m512i mean = _mm512_srli_epi16(_mm512_add_epi16(c, _mm512_srli_epi16(prev, 8)), 1);
  const __m512i l = _mm512_shuffle_epi32(_mm512_unpacklo_epi16(mean, c), _MM_PERM_DBCA);
  const __m512i h = _mm512_shuffle_epi32(_mm512_unpackhi_epi16(mean, c), _MM_PERM_DBCA);
  const __m512i du = _mm512_sub_epi16(_mm512_unpacklo_epi64(l, h), _mm512_set1_epi16(128));
  const __m512i dv = _mm512_sub_epi16(_mm512_unpackhi_epi64(l, h), _mm512_set1_epi16(128));
  const __m512i dy =
      _mm512_sub_epi16(_mm512_and_si512(cur, _mm512_set1_epi16(0xFF)), _mm512_set1_epi16(16));
  const __m512i ydu_lo = _mm512_unpacklo_epi16(dy, du);
  const __m512i ydu_hi = _mm512_unpackhi_epi16(dy, du);
  const __m512i ydv_lo = _mm512_unpacklo_epi16(dy, dv);
  const __m512i ydv_hi = _mm512_unpackhi_epi16(dy, dv);
  const __m512i kb = _mm512_set1_epi32(kBFromUFraction << 16 | kYFraction);
  const __m512i kg = _mm512_set1_epi32(
      static_cast<int>(static_cast<unsigned>(-kGFromU) << 16 | static_cast<unsigned>(kYFraction)));
  const __m512i kgv = _mm512_set1_epi32(kGFromVFraction << 16);
  const __m512i kr = _mm512_set1_epi32(static_cast<int>(
      static_cast<unsigned>(-kRFromVFraction) << 16 | static_cast<unsigned>(kYFraction)));
  const __m512i xb = RoundedHigh(_mm512_madd_epi16(ydu_lo, kb), _mm512_madd_epi16(ydu_hi, kb));
  const __m512i xg =
      RoundedHigh(_mm512_add_epi32(_mm512_madd_epi16(ydu_lo, kg), _mm512_madd_epi16(ydv_lo, kgv)),
                  _mm512_add_epi32(_mm512_madd_epi16(ydu_hi, kg), _mm512_madd_epi16(ydv_hi, kgv)));
  const __m512i xr = RoundedHigh(_mm512_madd_epi16(ydv_lo, kr), _mm512_madd_epi16(ydv_hi, kr));
  const __m512i b = _mm512_add_epi16(_mm512_add_epi16(dy, _mm512_add_epi16(du, du)), xb);
  const __m512i g = _mm512_add_epi16(_mm512_sub_epi16(dy, dv), xg);
  const __m512i r = _mm512_add_epi16(_mm512_add_epi16(dy, _mm512_add_epi16(dv, dv)), xr);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i bg = _mm512_packus_epi16(b, g);
  const __m512i b_g = _mm512_unpacklo_epi8(bg, _mm512_unpackhi_epi64(bg, bg));
  const __m512i r_0 = _mm512_unpacklo_epi8(_mm512_packus_epi16(r, zero), zero);
  // Lane k of lo holds pixels 8k..8k+3, of hi 8k+4..8k+7.
  const __m512i lo = _mm512_unpacklo_epi16(b_g, r_0);
  const __m512i hi = _mm512_unpackhi_epi16(b_g, r_0);
  first = _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), hi);
  second = _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), hi);
}

// The four bytes before pair p of a row and pairs p..p+14; for p = 0 pair 0 stands in for them.
OVIDRAX_AVX512 inline __m512i PreviousPairs(const std::uint8_t* s, std::int32_t p, __m512i cur) {
  if (p > 0) return _mm512_loadu_si512(s - 4);
  return _mm512_alignr_epi32(cur, _mm512_broadcastd_epi32(_mm512_castsi512_si128(cur)), 15);
}

OVIDRAX_AVX512 void Yuy2RowToPixels(const std::uint8_t* s, std::int32_t p, __m512i& first,
                                    __m512i& second) {
  const __m512i cur = _mm512_loadu_si512(s);
  Yuy2ToPixels(cur, PreviousPairs(s, p, cur), first, second);
}

// Byte indices into 96 bytes of RGB24 that spread the pixels of lanes a (offset 0) or b
// (offset 4) of PixelsToYuy2 to B, G, R, x.
struct Spread {
  alignas(64) std::uint8_t index[64];
};

constexpr Spread SpreadIndex(int offset) {
  Spread s{};
  for (int j = 0; j < 64; ++j) {
    const int pixel = 8 * (j / 16) + offset + (j % 16) / 4;
    const int component = j % 4;
    s.index[j] = static_cast<std::uint8_t>(component < 3 ? 3 * pixel + component : 0);
  }
  return s;
}

constexpr Spread kSpreadA = SpreadIndex(0);
constexpr Spread kSpreadB = SpreadIndex(4);

// Byte indices that take B, G, R of 16 B, G, R, 0 pixels into 48 bytes.
constexpr Spread PackIndex() {
  Spread s{};
  for (int k = 0; k < 48; ++k) s.index[k] = static_cast<std::uint8_t>(4 * (k / 3) + k % 3);
  return s;
}

constexpr Spread kPack = PackIndex();

constexpr __mmask64 kNotFourthByte = 0x7777777777777777ull;
constexpr __mmask64 kLow48 = (1ull << 48) - 1;
constexpr __mmask64 kLow32 = (1ull << 32) - 1;

OVIDRAX_AVX512 inline __m512i LoadIndex(const Spread& s) {
  return _mm512_load_si512(s.index);
}

}  // namespace

OVIDRAX_AVX512 void Rgb24RowToYuy2Avx512(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                         std::int32_t width) {
  const __m512i spread_a = LoadIndex(kSpreadA);
  const __m512i spread_b = LoadIndex(kSpreadB);
  std::int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const std::uint8_t* s = rgb + static_cast<std::size_t>(x) * 3;
    const __m512i low = _mm512_loadu_si512(s);
    const __m512i high = _mm512_maskz_loadu_epi8(kLow32, s + 64);
    const __m512i a = _mm512_maskz_permutex2var_epi8(kNotFourthByte, low, spread_a, high);
    const __m512i b = _mm512_maskz_permutex2var_epi8(kNotFourthByte, low, spread_b, high);
    _mm512_storeu_si512(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2(a, b));
  }
  Rgb24RowToYuy2From(rgb, yuy2, width, x / 2);
}

OVIDRAX_AVX512 void Rgb32RowToYuy2Avx512(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                         std::int32_t width) {
  const __m512i lanes_a = _mm512_setr_epi64(0, 1, 4, 5, 8, 9, 12, 13);
  const __m512i lanes_b = _mm512_setr_epi64(2, 3, 6, 7, 10, 11, 14, 15);
  std::int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const std::uint8_t* s = rgb + static_cast<std::size_t>(x) * 4;
    const __m512i low = _mm512_loadu_si512(s);
    const __m512i high = _mm512_loadu_si512(s + 64);
    const __m512i a = _mm512_permutex2var_epi64(low, lanes_a, high);
    const __m512i b = _mm512_permutex2var_epi64(low, lanes_b, high);
    _mm512_storeu_si512(yuy2 + static_cast<std::size_t>(x) * 2, PixelsToYuy2(a, b));
  }
  Rgb32RowToYuy2From(rgb, yuy2, width, x / 2);
}

OVIDRAX_AVX512 void Yuy2RowToRgb24Avx512(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                         std::int32_t width) {
  const __m512i pack = LoadIndex(kPack);
  std::int32_t p = 0;
  for (; 2 * p + 32 <= width; p += 16) {
    __m512i first;
    __m512i second;
    Yuy2RowToPixels(yuy2 + static_cast<std::size_t>(p) * 4, p, first, second);
    std::uint8_t* d = rgb + static_cast<std::size_t>(p) * 6;
    _mm512_mask_storeu_epi8(d, kLow48, _mm512_permutexvar_epi8(pack, first));
    _mm512_mask_storeu_epi8(d + 48, kLow48, _mm512_permutexvar_epi8(pack, second));
  }
  Yuy2RowToRgb24From(yuy2, rgb, width, p);
}

OVIDRAX_AVX512 void Yuy2RowToRgb32Avx512(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                         std::int32_t width) {
  std::int32_t p = 0;
  for (; 2 * p + 32 <= width; p += 16) {
    __m512i first;
    __m512i second;
    Yuy2RowToPixels(yuy2 + static_cast<std::size_t>(p) * 4, p, first, second);
    std::uint8_t* d = rgb + static_cast<std::size_t>(p) * 8;
    _mm512_storeu_si512(d, first);
    _mm512_storeu_si512(d + 64, second);
  }
  Yuy2RowToRgb32From(yuy2, rgb, width, p);
}

#endif
