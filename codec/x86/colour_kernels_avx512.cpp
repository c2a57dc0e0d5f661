// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 forms of the row conversions: colour_kernel_steps.h at 512 bits, 32 pixels per step.
// The steps work within 128-bit lanes; the loads and stores move the pixels between the lanes and
// pixel order with the whole-register permutes of AVX-512 (VBMI's byte permutes for RGB24), and
// masked loads and stores keep every RGB24 access inside the row, so the vector steps run up to
// the last whole step.
#include "codec/x86/x86_kernels.h"

#if OVIDRAX_X86_KERNELS

// GCC 12's AVX-512 shift and multiply intrinsics pass an undefined vector as the source of
// lanes that no mask leaves out, and the compiler then warns that it may be used uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define OVIDRAX_COLOUR_TARGET OVIDRAX_AVX512
#define OVIDRAX_COLOUR_NAMESPACE colour_avx512
#include "codec/x86/colour_kernel_steps.h"

namespace {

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

struct Avx512Rows : lanes::Lanes512 {
  static constexpr std::int32_t kPixels = 32;
  // Masked: no RGB24 access leaves the step.
  static constexpr std::int32_t kRgb24Spare = 0;

  // One byte shuffle (SSE2 has none: three shifts and masks there).
  OVIDRAX_AVX512 static V GreenTwice(V pixels) {
    return _mm512_shuffle_epi8(
        pixels, _mm512_broadcast_i32x4(
                    _mm_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1)));
  }

  // 128-bit lane k of a takes pixels 8k..8k+3, of b 8k+4..8k+7.
  OVIDRAX_AVX512 static void LoadRgb32(const std::uint8_t* s, V& a, V& b) {
    const V low = Load(s);
    const V high = Load(s + 64);
    a = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 4, 5, 8, 9, 12, 13), high);
    b = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(2, 3, 6, 7, 10, 11, 14, 15), high);
  }

  OVIDRAX_AVX512 static void LoadRgb24(const std::uint8_t* s, V& a, V& b) {
    const V low = Load(s);
    const V high = _mm512_maskz_loadu_epi8(kLow32, s + 64);
    a = _mm512_maskz_permutex2var_epi8(kNotFourthByte, low, LoadIndex(kSpreadA), high);
    b = _mm512_maskz_permutex2var_epi8(kNotFourthByte, low, LoadIndex(kSpreadB), high);
  }

  // Pair 0 stands in for the pair before it.
  OVIDRAX_AVX512 static V FirstPreviousPairs(const std::uint8_t*, V cur) {
    return _mm512_alignr_epi32(cur, _mm512_broadcastd_epi32(_mm512_castsi512_si128(cur)), 15);
  }

  // Lane k of lo holds pixels 8k..8k+3, of hi 8k+4..8k+7: pixels 0..15 and 16..31 in order.
  OVIDRAX_AVX512 static void InOrder(V lo, V hi, V& first, V& second) {
    first = _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), hi);
    second = _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), hi);
  }

  OVIDRAX_AVX512 static void StoreRgb32(std::uint8_t* d, V lo, V hi) {
    V first;
    V second;
    InOrder(lo, hi, first, second);
    Store(d, first);
    Store(d + 64, second);
  }

  OVIDRAX_AVX512 static void StoreRgb24(std::uint8_t* d, V lo, V hi) {
    V first;
    V second;
    InOrder(lo, hi, first, second);
    const V pack = LoadIndex(kPack);
    _mm512_mask_storeu_epi8(d, kLow48, _mm512_permutexvar_epi8(pack, first));
    _mm512_mask_storeu_epi8(d + 48, kLow48, _mm512_permutexvar_epi8(pack, second));
  }
};

}  // namespace

OVIDRAX_AVX512 void Rgb24RowToYuy2Avx512(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                         std::int32_t width) {
  colour_avx512::Rgb24RowToYuy2<Avx512Rows>(rgb, yuy2, width);
}

OVIDRAX_AVX512 void Rgb32RowToYuy2Avx512(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                         std::int32_t width) {
  colour_avx512::Rgb32RowToYuy2<Avx512Rows>(rgb, yuy2, width);
}

OVIDRAX_AVX512 void Yuy2RowToRgb24Avx512(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                         std::int32_t width) {
  colour_avx512::Yuy2RowToRgb24<Avx512Rows>(yuy2, rgb, width);
}

OVIDRAX_AVX512 void Yuy2RowToRgb32Avx512(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                         std::int32_t width) {
  colour_avx512::Yuy2RowToRgb32<Avx512Rows>(yuy2, rgb, width);
}

#endif
