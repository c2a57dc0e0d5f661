// SPDX-License-Identifier: BSD-2-Clause
// SSE2 forms of the row conversions: colour_kernel_steps.h at 128 bits, eight pixels per step.
// SSE2 has no byte shuffle, so the pieces that move bytes (G twice, RGB24 in and out) are shifts
// and masks here.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

#define OVIDRAX_COLOUR_TARGET OVIDRAX_SSE2
#define OVIDRAX_COLOUR_NAMESPACE colour_sse2
#include "codec/x86/colour_kernel_steps.h"

namespace {

OVIDRAX_SSE2 inline __m128i Load64(const std::uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

OVIDRAX_SSE2 inline void Store64(std::uint8_t* p, __m128i x) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x);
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

struct Sse2Rows : lanes::Lanes128 {
  static constexpr std::int32_t kPixels = 8;
  // RGB24 goes in and out as 8-byte pieces six bytes apart: the last reaches two bytes past the
  // step's pixels, into one more pixel.
  static constexpr std::int32_t kRgb24Spare = 1;

  OVIDRAX_SSE2 static V GreenTwice(V pixels) {
    const V g = _mm_and_si128(_mm_srli_epi32(pixels, 8), _mm_set1_epi32(0xFF));
    return _mm_or_si128(g, _mm_slli_epi32(g, 16));
  }

  OVIDRAX_SSE2 static void LoadRgb32(const std::uint8_t* s, V& a, V& b) {
    a = Load(s);
    b = Load(s + 16);
  }

  OVIDRAX_SSE2 static void LoadRgb24(const std::uint8_t* s, V& a, V& b) {
    a = Spread24(_mm_unpacklo_epi64(Load64(s), Load64(s + 6)));
    b = Spread24(_mm_unpacklo_epi64(Load64(s + 12), Load64(s + 18)));
  }

  // Pair 0 stands in for the pair before it.
  OVIDRAX_SSE2 static V FirstPreviousPairs(const std::uint8_t*, V cur) {
    return _mm_or_si128(_mm_slli_si128(cur, 4), _mm_and_si128(cur, _mm_set_epi32(0, 0, 0, -1)));
  }

  OVIDRAX_SSE2 static void StoreRgb32(std::uint8_t* d, V lo, V hi) {
    Store(d, lo);
    Store(d + 16, hi);
  }

  OVIDRAX_SSE2 static void StoreRgb24(std::uint8_t* d, V lo, V hi) {
    lo = Pack24(lo);
    hi = Pack24(hi);
    Store64(d, lo);
    Store64(d + 6, _mm_unpackhi_epi64(lo, lo));
    Store64(d + 12, hi);
    Store64(d + 18, _mm_unpackhi_epi64(hi, hi));
  }
};

}  // namespace

OVIDRAX_SSE2 void Rgb24RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  colour_sse2::Rgb24RowToYuy2<Sse2Rows>(rgb, yuy2, width);
}

OVIDRAX_SSE2 void Rgb32RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width) {
  colour_sse2::Rgb32RowToYuy2<Sse2Rows>(rgb, yuy2, width);
}

OVIDRAX_SSE2 void Yuy2RowToRgb24Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  colour_sse2::Yuy2RowToRgb24<Sse2Rows>(yuy2, rgb, width);
}

OVIDRAX_SSE2 void Yuy2RowToRgb32Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width) {
  colour_sse2::Yuy2RowToRgb32<Sse2Rows>(yuy2, rgb, width);
}

#endif
