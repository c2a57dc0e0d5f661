// SPDX-License-Identifier: BSD-2-Clause
// The byte loops at every x86 level: the delta frame and its inverse, and the UYVY <-> YUY2 byte
// swap. SSE2 and AVX2 finish with the scalar loop; AVX-512 with one masked load and store.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

#include <immintrin.h>

#include "codec/scalar_kernels.h"

namespace {

// The three loops share their shape: one vector op per block of bytes. A block is loaded whole
// before its store, so out may be the first input itself.
struct Subtract {
  // Byte lanes wrap mod 256 with no borrow between neighbours, so a current byte of 3 against a
  // previous byte of 5 gives 254. The three overloads are told apart by register type, which lets
  // one record serve the loop of every width.
  OVIDRAX_SSE2 static __m128i Op(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
  OVIDRAX_AVX2 static __m256i Op(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
  // 512-bit arithmetic on byte lanes belongs to AVX-512BW, as do the byte-masked loads and stores
  // below; the foundation set alone does not have it.
  OVIDRAX_AVX512 static __m512i Op(__m512i a, __m512i b) { return _mm512_sub_epi8(a, b); }
};
// The exact inverse of Subtract, because both wrap mod 256: 254 + 5 = 259, stored as 3.
struct Add {
  OVIDRAX_SSE2 static __m128i Op(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
  OVIDRAX_AVX2 static __m256i Op(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
  OVIDRAX_AVX512 static __m512i Op(__m512i a, __m512i b) { return _mm512_add_epi8(a, b); }
};

// Handles whole 16-byte blocks and returns how many bytes that was, leaving the rest to the
// caller: n = 40 gives 32. Neither the inputs nor out need alignment.
template <typename Operation>
OVIDRAX_SSE2 std::size_t BytesSse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                   std::size_t n) {
  std::size_t i = 0;
  // Written as i + 16 <= n rather than i <= n - 16, since n is unsigned and the difference would
  // wrap for n below 16.
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Operation::Op(x, y));
  }
  return i;
}

// As BytesSse2, with two registers a step and then one: n = 100 takes 64 bytes, then 32, and
// returns 96.
template <typename Operation>
OVIDRAX_AVX2 std::size_t BytesAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                   std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    // All four loads come before the first store, so the whole 64-byte step is read before any of
    // it is overwritten when out is an input.
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 32));
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Operation::Op(x0, y0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), Operation::Op(x1, y1));
  }
  // Fewer than 64 bytes are left here, so this runs at most once.
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Operation::Op(x, y));
  }
  return i;
}

// Covers all n bytes itself and so returns no count.
template <typename Operation>
OVIDRAX_AVX512 void BytesAvx512(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(a + i);
    const __m512i y = _mm512_loadu_si512(b + i);
    _mm512_storeu_si512(out + i, Operation::Op(x, y));
  }
  // Skipped when n is a multiple of 64. Otherwise n - i is below 64, which keeps the shift in the
  // mask defined: n = 70 leaves 6 bytes and the mask 0x3F.
  if (i < n) {
    // The last 1..63 bytes: masked lanes are neither read nor written.
    const __mmask64 mask = (static_cast<__mmask64>(1) << (n - i)) - 1;
    const __m512i x = _mm512_maskz_loadu_epi8(mask, a + i);
    const __m512i y = _mm512_maskz_loadu_epi8(mask, b + i);
    _mm512_mask_storeu_epi8(out + i, mask, Operation::Op(x, y));
  }
}

}  // namespace

// The operand order matters: previous is subtracted from current. The scalar call starts at the
// first byte the blocks left and does nothing to those before it.
OVIDRAX_SSE2 void DeltaFrameSse2(const std::uint8_t* current, const std::uint8_t* previous,
                                 std::uint8_t* out, std::size_t n) {
  const std::size_t done = BytesSse2<Subtract>(current, previous, out, n);
  DeltaFrameScalar(current + done, previous + done, out + done, n - done);
}

OVIDRAX_AVX2 void DeltaFrameAvx2(const std::uint8_t* current, const std::uint8_t* previous,
                                 std::uint8_t* out, std::size_t n) {
  const std::size_t done = BytesAvx2<Subtract>(current, previous, out, n);
  DeltaFrameScalar(current + done, previous + done, out + done, n - done);
}

OVIDRAX_AVX512 void DeltaFrameAvx512(const std::uint8_t* current, const std::uint8_t* previous,
                                     std::uint8_t* out, std::size_t n) {
  BytesAvx512<Subtract>(current, previous, out, n);
}

// Here current holds the differences, and previous must hold the same bytes they were taken
// against, or the sums do not restore the frame.
OVIDRAX_SSE2 void UndoDeltaFrameSse2(const std::uint8_t* current, const std::uint8_t* previous,
                                     std::uint8_t* out, std::size_t n) {
  const std::size_t done = BytesSse2<Add>(current, previous, out, n);
  UndoDeltaFrameScalar(current + done, previous + done, out + done, n - done);
}

OVIDRAX_AVX2 void UndoDeltaFrameAvx2(const std::uint8_t* current, const std::uint8_t* previous,
                                     std::uint8_t* out, std::size_t n) {
  const std::size_t done = BytesAvx2<Add>(current, previous, out, n);
  UndoDeltaFrameScalar(current + done, previous + done, out + done, n - done);
}

// No scalar call follows, as the masked step already reaches byte n.
OVIDRAX_AVX512 void UndoDeltaFrameAvx512(const std::uint8_t* current, const std::uint8_t* previous,
                                         std::uint8_t* out, std::size_t n) {
  BytesAvx512<Add>(current, previous, out, n);
}

// Swapping twice restores the input, so one routine serves both directions.
OVIDRAX_SSE2 void SwapBytePairsSse2(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // Each 16-bit lane is one pair. The shifts fill with zeros, so the halves combine without
    // overlap: bytes 12 34 load as 0x3412, give 0x1200 and 0x0034, and are stored as 34 12.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)));
  }
  // i is a multiple of 16, hence even, so the scalar loop starts on a pair boundary.
  SwapBytePairsScalar(in + i, out + i, n - i);
}

OVIDRAX_AVX2 void SwapBytePairsAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    // The shifts stay inside 16-bit lanes, so AVX2's split into 128-bit halves needs no permute.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(_mm256_slli_epi16(x, 8), _mm256_srli_epi16(x, 8)));
  }
  SwapBytePairsScalar(in + i, out + i, n - i);
}

OVIDRAX_AVX512 void SwapBytePairsAvx512(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  // A block holds 32 whole pairs, so no pair straddles two steps.
  for (; i + 64 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(in + i);
    _mm512_storeu_si512(out + i, _mm512_or_si512(_mm512_slli_epi16(x, 8), _mm512_srli_epi16(x, 8)));
  }
  // The last 0..63 bytes: an odd last byte has no partner and is copied by the scalar loop.
  SwapBytePairsScalar(in + i, out + i, n - i);
}

#endif
