// SPDX-License-Identifier: BSD-2-Clause
// The residual pass of the encoder and the running sums of the decoder at every x86 level.
// Byte lane k of a vector is a Y byte for even k and the same chroma component as lane k - 4 for
// odd k: the residual pass starts at offsets that are multiples of 4, and the running sums do not
// need to know which chroma component comes first.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

#include <immintrin.h>

#include "codec/scalar_kernels.h"

namespace {

// Which byte lanes of a 4-byte group hold Y.
constexpr int kEvenBytes = 0x00FF00FF;

// The last Y, U and V of a 4-byte group Y U Y' V as Y' U Y' V, in every group.
OVIDRAX_SSE2 inline __m128i LastOfEachComponent(__m128i groups) {
  return _mm_or_si128(_mm_and_si128(groups, _mm_set1_epi32(static_cast<int>(0xFFFFFF00u))),
                      _mm_and_si128(_mm_srli_epi32(groups, 16), _mm_set1_epi32(0xFF)));
}

OVIDRAX_AVX2 inline __m256i LastOfEachComponent(__m256i groups) {
  return _mm256_or_si256(_mm256_and_si256(groups, _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u))),
                         _mm256_and_si256(_mm256_srli_epi32(groups, 16), _mm256_set1_epi32(0xFF)));
}

// Running sums of each component inside each 16-byte lane: lag 2 bytes on the Y lanes, then
// lags of 4 and 8 bytes, which keep every lane on its own component.
OVIDRAX_SSE2 inline __m128i LaneSums(__m128i x) {
  x = _mm_add_epi8(x, _mm_and_si128(_mm_slli_si128(x, 2), _mm_set1_epi32(kEvenBytes)));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
  return _mm_add_epi8(x, _mm_slli_si128(x, 8));
}

OVIDRAX_AVX2 inline __m256i LaneSums(__m256i x) {
  x = _mm256_add_epi8(x, _mm256_and_si256(_mm256_slli_si256(x, 2), _mm256_set1_epi32(kEvenBytes)));
  x = _mm256_add_epi8(x, _mm256_slli_si256(x, 4));
  return _mm256_add_epi8(x, _mm256_slli_si256(x, 8));
}

}  // namespace

OVIDRAX_SSE2 void FrameResidualsSse2(const std::uint8_t* source, std::size_t begin, std::size_t end,
                                     std::uint8_t* residuals) {
  const __m128i even = _mm_set1_epi32(kEvenBytes);
  std::size_t i = begin;
  for (; end - i >= 16; i += 16) {
    const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i before2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i - 2));
    const __m128i before4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i - 4));
    const __m128i predicted =
        _mm_or_si128(_mm_and_si128(even, before2), _mm_andnot_si128(even, before4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(residuals + (i - begin)),
                     _mm_sub_epi8(current, predicted));
  }
  FrameResidualsScalar(source, i, end, residuals + (i - begin));
}

OVIDRAX_AVX2 void FrameResidualsAvx2(const std::uint8_t* source, std::size_t begin, std::size_t end,
                                     std::uint8_t* residuals) {
  const __m256i even = _mm256_set1_epi32(kEvenBytes);
  std::size_t i = begin;
  for (; end - i >= 32; i += 32) {
    const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i before2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i - 2));
    const __m256i before4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i - 4));
    const __m256i predicted = _mm256_blendv_epi8(before4, before2, even);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(residuals + (i - begin)),
                        _mm256_sub_epi8(current, predicted));
  }
  FrameResidualsScalar(source, i, end, residuals + (i - begin));
}

OVIDRAX_AVX512 void FrameResidualsAvx512(const std::uint8_t* source, std::size_t begin,
                                         std::size_t end, std::uint8_t* residuals) {
  const __mmask64 even = 0x5555555555555555ull;
  std::size_t i = begin;
  for (; end - i >= 64; i += 64) {
    const __m512i current = _mm512_loadu_si512(source + i);
    const __m512i before2 = _mm512_loadu_si512(source + i - 2);
    const __m512i before4 = _mm512_loadu_si512(source + i - 4);
    const __m512i predicted = _mm512_mask_blend_epi8(even, before4, before2);
    _mm512_storeu_si512(residuals + (i - begin), _mm512_sub_epi8(current, predicted));
  }
  FrameResidualsAvx2(source, i, end, residuals + (i - begin));
}

OVIDRAX_SSE2 void RebuildResidualsSse2(const std::uint8_t* residuals, std::uint8_t* out,
                                       std::size_t length, std::uint32_t last) {
  // The rebuilt components before the vector, kept apart from the sums inside it so that the
  // chain from one vector to the next is a single add.
  __m128i carry = _mm_set1_epi32(static_cast<int>(last));
  std::size_t i = 0;
  for (; length - i >= 16; i += 16) {
    const __m128i sums = LaneSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(residuals + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(sums, carry));
    carry = _mm_add_epi8(carry, LastOfEachComponent(_mm_shuffle_epi32(sums, 0xFF)));
  }
  RebuildResidualsScalar(residuals + i, out + i, length - i,
                         static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry)));
}

OVIDRAX_AVX2 void RebuildResidualsAvx2(const std::uint8_t* residuals, std::uint8_t* out,
                                       std::size_t length, std::uint32_t last) {
  __m256i carry = _mm256_set1_epi32(static_cast<int>(last));
  std::size_t i = 0;
  for (; length - i >= 32; i += 32) {
    __m256i sums = LaneSums(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(residuals + i)));
    // The upper lane continues the lower one's sums.
    const __m256i lane_totals = LastOfEachComponent(_mm256_shuffle_epi32(sums, 0xFF));
    sums = _mm256_add_epi8(sums, _mm256_permute2x128_si256(lane_totals, lane_totals, 0x08));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(sums, carry));
    const __m256i totals = LastOfEachComponent(_mm256_shuffle_epi32(sums, 0xFF));
    carry = _mm256_add_epi8(carry, _mm256_permute2x128_si256(totals, totals, 0x11));
  }
  RebuildResidualsSse2(residuals + i, out + i, length - i,
                       static_cast<std::uint32_t>(_mm256_cvtsi256_si32(carry)));
}

#endif
