// SPDX-License-Identifier: BSD-2-Clause
// AVX2 forms of the row conversions: colour_kernel_steps.h at 256 bits, sixteen pixels per step.
// The steps work within 128-bit lanes, so the loads put pixels 0..3 and 8..11 into one register
// and 4..7 and 12..15 into the other, and the stores put the lanes' halves back in pixel order.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

#define OVIDRAX_COLOUR_TARGET OVIDRAX_AVX2
#define OVIDRAX_COLOUR_NAMESPACE colour_avx2
#include "codec/x86/colour_kernel_steps.h"

namespace {

OVIDRAX_AVX2 inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

OVIDRAX_AVX2 inline __m256i Load2x128(const std::uint8_t* low, const std::uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(low)), Load128(high), 1);
}

OVIDRAX_AVX2 inline void Store128(std::uint8_t* p, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

struct Avx2Rows : lanes::Lanes256 {
  static constexpr std::int32_t kPixels = 16;
  // RGB24 goes in and out as 16-byte pieces twelve bytes apart: the last reaches four bytes past
  // the step's pixels, into two more pixels.
  static constexpr std::int32_t kRgb24Spare = 2;

  // One byte shuffle (SSE2 has none: three shifts and masks there).
  OVIDRAX_AVX2 static V GreenTwice(V pixels) {
    return _mm256_shuffle_epi8(
        pixels, _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1, 1, -1, 1,
                                 -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1));
  }

  OVIDRAX_AVX2 static void LoadRgb32(const std::uint8_t* s, V& a, V& b) {
    a = Load2x128(s, s + 32);
    b = Load2x128(s + 16, s + 48);
  }

  // B, G, R of four pixels into the low 12 bytes of each lane, spread to B, G, R, 0.
  OVIDRAX_AVX2 static void LoadRgb24(const std::uint8_t* s, V& a, V& b) {
    const V spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                      -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    a = _mm256_shuffle_epi8(Load2x128(s, s + 24), spread);
    b = _mm256_shuffle_epi8(Load2x128(s + 12, s + 36), spread);
  }

  // Pair 0 stands in for the pair before it; the high lane's are the four bytes before it.
  OVIDRAX_AVX2 static V FirstPreviousPairs(const std::uint8_t* s, V cur) {
    const __m128i first = _mm256_castsi256_si128(cur);
    const __m128i low =
        _mm_or_si128(_mm_slli_si128(first, 4), _mm_and_si128(first, _mm_set_epi32(0, 0, 0, -1)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), Load128(s + 12), 1);
  }

  // Four 16-byte stores: the high lanes' go out by extract to memory, which takes no shuffle
  // unit, where a lane-crossing permute takes two of its cycles.
  OVIDRAX_AVX2 static void StoreRgb32(std::uint8_t* d, V lo, V hi) {
    Store128(d, _mm256_castsi256_si128(lo));
    Store128(d + 16, _mm256_castsi256_si128(hi));
    Store128(d + 32, _mm256_extracti128_si256(lo, 1));
    Store128(d + 48, _mm256_extracti128_si256(hi, 1));
  }

  // B, G, R, 0 of four pixels to twelve bytes B, G, R at the bottom of each lane.
  OVIDRAX_AVX2 static void StoreRgb24(std::uint8_t* d, V lo, V hi) {
    const V pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                    4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    lo = _mm256_shuffle_epi8(lo, pack);
    hi = _mm256_shuffle_epi8(hi, pack);
    Store128(d, _mm256_castsi256_si128(lo));
    Store128(d + 12, _mm256_castsi256_si128(hi));
    Store128(d + 24, _mm256_extracti128_si256(lo, 1));
    Store128(d + 36, _mm256_extracti128_si256(hi, 1));
  }
};

}  // namespace

OVIDRAX_AVX2 void Rgb24RowToYuy2Avx2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  colour_avx2::Rgb24RowToYuy2<Avx2Rows>(rgb, yuy2, width);
}

OVIDRAX_AVX2 void Rgb32RowToYuy2Avx2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  colour_avx2::Rgb32RowToYuy2<Avx2Rows>(rgb, yuy2, width);
}

OVIDRAX_AVX2 void Yuy2RowToRgb24Avx2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  colour_avx2::Yuy2RowToRgb24<Avx2Rows>(yuy2, rgb, width);
}

OVIDRAX_AVX2 void Yuy2RowToRgb32Avx2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  colour_avx2::Yuy2RowToRgb32<Avx2Rows>(yuy2, rgb, width);
}

#endif
