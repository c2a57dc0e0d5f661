// SPDX-License-Identifier: BSD-2-Clause
// The vector operations the x86 kernels are written in, once per register width: each is one
// instruction (or a fixed few) overloaded on __m128i, __m256i and __m512i and carrying the target
// attribute of the lowest level that has it, so a kernel written once over the register type
// compiles at every width, and each level's file instantiates it for its own. Every operation
// works within 128-bit lanes, as the SSE2 instruction does: a kernel that leaves its results in
// order at 128 bits leaves them in order within each lane at the wider widths. The widths'
// constants, loads and stores are the members of Lanes128, Lanes256 and Lanes512.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

namespace lanes {

struct Lanes128 {
  using V = __m128i;
  OVIDRAX_SSE2 static V Set16(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
  OVIDRAX_SSE2 static V Set32(int x) { return _mm_set1_epi32(x); }
  OVIDRAX_SSE2 static V Set64(long long x) { return _mm_set1_epi64x(x); }
  OVIDRAX_SSE2 static V Zero() { return _mm_setzero_si128(); }
  OVIDRAX_SSE2 static V Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  OVIDRAX_SSE2 static void Store(std::uint8_t* p, V x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
  }
};

struct Lanes256 {
  using V = __m256i;
  OVIDRAX_AVX2 static V Set16(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  OVIDRAX_AVX2 static V Set32(int x) { return _mm256_set1_epi32(x); }
  OVIDRAX_AVX2 static V Set64(long long x) { return _mm256_set1_epi64x(x); }
  OVIDRAX_AVX2 static V Zero() { return _mm256_setzero_si256(); }
  OVIDRAX_AVX2 static V Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  OVIDRAX_AVX2 static void Store(std::uint8_t* p, V x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
  }
};

struct Lanes512 {
  using V = __m512i;
  OVIDRAX_AVX512 static V Set16(int x) { return _mm512_set1_epi16(static_cast<short>(x)); }
  OVIDRAX_AVX512 static V Set32(int x) { return _mm512_set1_epi32(x); }
  OVIDRAX_AVX512 static V Set64(long long x) { return _mm512_set1_epi64(x); }
  OVIDRAX_AVX512 static V Zero() { return _mm512_setzero_si512(); }
  OVIDRAX_AVX512 static V Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  OVIDRAX_AVX512 static void Store(std::uint8_t* p, V x) { _mm512_storeu_si512(p, x); }
};

// One operation at the three widths; OP128, OP256 and OP512 name the intrinsics.
#define OVIDRAX_LANES_BINARY(NAME, OP128, OP256, OP512)      \
  OVIDRAX_SSE2 inline __m128i NAME(__m128i a, __m128i b) {   \
    return OP128(a, b);                                      \
  }                                                          \
  OVIDRAX_AVX2 inline __m256i NAME(__m256i a, __m256i b) {   \
    return OP256(a, b);                                      \
  }                                                          \
  OVIDRAX_AVX512 inline __m512i NAME(__m512i a, __m512i b) { \
    return OP512(a, b);                                      \
  }

OVIDRAX_LANES_BINARY(And, _mm_and_si128, _mm256_and_si256, _mm512_and_si512)
OVIDRAX_LANES_BINARY(Or, _mm_or_si128, _mm256_or_si256, _mm512_or_si512)
OVIDRAX_LANES_BINARY(Add16, _mm_add_epi16, _mm256_add_epi16, _mm512_add_epi16)
OVIDRAX_LANES_BINARY(Sub16, _mm_sub_epi16, _mm256_sub_epi16, _mm512_sub_epi16)
OVIDRAX_LANES_BINARY(Add32, _mm_add_epi32, _mm256_add_epi32, _mm512_add_epi32)
OVIDRAX_LANES_BINARY(Sub32, _mm_sub_epi32, _mm256_sub_epi32, _mm512_sub_epi32)
OVIDRAX_LANES_BINARY(Min16, _mm_min_epi16, _mm256_min_epi16, _mm512_min_epi16)
OVIDRAX_LANES_BINARY(Max16, _mm_max_epi16, _mm256_max_epi16, _mm512_max_epi16)
// Signed 16 x 16-bit products, the neighbouring pair summed into 32 bits.
OVIDRAX_LANES_BINARY(MultiplyAdd16, _mm_madd_epi16, _mm256_madd_epi16, _mm512_madd_epi16)
// The high 16 bits of the unsigned 16 x 16-bit products.
OVIDRAX_LANES_BINARY(MultiplyHighUnsigned16, _mm_mulhi_epu16, _mm256_mulhi_epu16,
                     _mm512_mulhi_epu16)
// 32-bit lanes of a, then of b, to 16 bits with signed saturation; 16-bit to bytes, unsigned.
OVIDRAX_LANES_BINARY(Pack32To16, _mm_packs_epi32, _mm256_packs_epi32, _mm512_packs_epi32)
OVIDRAX_LANES_BINARY(Pack16To8, _mm_packus_epi16, _mm256_packus_epi16, _mm512_packus_epi16)
OVIDRAX_LANES_BINARY(UnpackLow8, _mm_unpacklo_epi8, _mm256_unpacklo_epi8, _mm512_unpacklo_epi8)
OVIDRAX_LANES_BINARY(UnpackLow16, _mm_unpacklo_epi16, _mm256_unpacklo_epi16, _mm512_unpacklo_epi16)
OVIDRAX_LANES_BINARY(UnpackHigh16, _mm_unpackhi_epi16, _mm256_unpackhi_epi16, _mm512_unpackhi_epi16)
OVIDRAX_LANES_BINARY(UnpackLow32, _mm_unpacklo_epi32, _mm256_unpacklo_epi32, _mm512_unpacklo_epi32)
OVIDRAX_LANES_BINARY(UnpackHigh32, _mm_unpackhi_epi32, _mm256_unpackhi_epi32, _mm512_unpackhi_epi32)
OVIDRAX_LANES_BINARY(UnpackHigh64, _mm_unpackhi_epi64, _mm256_unpackhi_epi64, _mm512_unpackhi_epi64)

#undef OVIDRAX_LANES_BINARY

// Shifts by an immediate count n (a template argument: the instructions take it encoded).
#define OVIDRAX_LANES_SHIFT(NAME, OP128, OP256, OP512) \
  template <int n>                                     \
  OVIDRAX_SSE2 inline __m128i NAME(__m128i a) {        \
    return OP128(a, n);                                \
  }                                                    \
  template <int n>                                     \
  OVIDRAX_AVX2 inline __m256i NAME(__m256i a) {        \
    return OP256(a, n);                                \
  }                                                    \
  template <int n>                                     \
  OVIDRAX_AVX512 inline __m512i NAME(__m512i a) {      \
    return OP512(a, n);                                \
  }

OVIDRAX_LANES_SHIFT(ShiftRight16, _mm_srli_epi16, _mm256_srli_epi16, _mm512_srli_epi16)
OVIDRAX_LANES_SHIFT(ShiftRight32, _mm_srli_epi32, _mm256_srli_epi32, _mm512_srli_epi32)
OVIDRAX_LANES_SHIFT(ShiftRightSigned32, _mm_srai_epi32, _mm256_srai_epi32, _mm512_srai_epi32)
OVIDRAX_LANES_SHIFT(ShiftLeft32, _mm_slli_epi32, _mm256_slli_epi32, _mm512_slli_epi32)

#undef OVIDRAX_LANES_SHIFT

// The 32-bit lanes of each 128-bit lane in the order the immediate names (_MM_SHUFFLE).
template <int order>
OVIDRAX_SSE2 inline __m128i Shuffle32(__m128i a) {
  return _mm_shuffle_epi32(a, order);
}
template <int order>
OVIDRAX_AVX2 inline __m256i Shuffle32(__m256i a) {
  return _mm256_shuffle_epi32(a, order);
}
template <int order>
OVIDRAX_AVX512 inline __m512i Shuffle32(__m512i a) {
  return _mm512_shuffle_epi32(a, static_cast<_MM_PERM_ENUM>(order));
}

// The 16-bit lanes of b where bit i of mask is set (lane i of every 128-bit lane), of a
// elsewhere. AVX2 has a blend for it; SSE2 has none and masks both.
template <int mask>
OVIDRAX_SSE2 inline __m128i Blend16(__m128i a, __m128i b) {
  const auto lane = [](int i) { return static_cast<short>((mask >> i & 1) != 0 ? -1 : 0); };
  const __m128i from_b =
      _mm_setr_epi16(lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6), lane(7));
  return _mm_or_si128(_mm_andnot_si128(from_b, a), _mm_and_si128(from_b, b));
}
template <int mask>
OVIDRAX_AVX2 inline __m256i Blend16(__m256i a, __m256i b) {
  return _mm256_blend_epi16(a, b, mask);
}
template <int mask>
OVIDRAX_AVX512 inline __m512i Blend16(__m512i a, __m512i b) {
  constexpr auto kEvery128 = static_cast<__mmask32>(mask & 0xFF) * 0x01010101u;
  return _mm512_mask_blend_epi16(kEvery128, a, b);
}

// Blend16<0xAA> (the even 16-bit lanes of the first, the odd of the second) where the first's odd
// lanes (WithOddOf16) or the second's even lanes (WithEvenOf16) are zero already: SSE2 then
// masks only the other side.
OVIDRAX_SSE2 inline __m128i WithOddOf16(__m128i even_only, __m128i b) {
  return _mm_or_si128(even_only, _mm_and_si128(b, _mm_set1_epi32(static_cast<int>(0xFFFF0000u))));
}
OVIDRAX_AVX2 inline __m256i WithOddOf16(__m256i even_only, __m256i b) {
  return Blend16<0xAA>(even_only, b);
}
OVIDRAX_AVX512 inline __m512i WithOddOf16(__m512i even_only, __m512i b) {
  return Blend16<0xAA>(even_only, b);
}
OVIDRAX_SSE2 inline __m128i WithEvenOf16(__m128i a, __m128i odd_only) {
  return _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(0xFFFF)), odd_only);
}
OVIDRAX_AVX2 inline __m256i WithEvenOf16(__m256i a, __m256i odd_only) {
  return Blend16<0xAA>(a, odd_only);
}
OVIDRAX_AVX512 inline __m512i WithEvenOf16(__m512i a, __m512i odd_only) {
  return Blend16<0xAA>(a, odd_only);
}

// The 16-bit signed comparison a > b: all ones where it holds.
OVIDRAX_SSE2 inline __m128i Greater16(__m128i a, __m128i b) {
  return _mm_cmpgt_epi16(a, b);
}
OVIDRAX_AVX2 inline __m256i Greater16(__m256i a, __m256i b) {
  return _mm256_cmpgt_epi16(a, b);
}
OVIDRAX_AVX512 inline __m512i Greater16(__m512i a, __m512i b) {
  return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b));
}

}  // namespace lanes

#endif
