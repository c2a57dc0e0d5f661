// SPDX-License-Identifier: BSD-2-Clause
// The x86 forms of the codec kernels (see codec/codec_kernels.h), built on x86 only; each
// function carries the target attribute of its level, so the rest of the code keeps the
// architecture's baseline and these run only where the CPU reports the level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/colour_coefficients.h"

#if defined(__x86_64__) || defined(__i386__)
#define OVIDRAX_X86_KERNELS 1
#else
#define OVIDRAX_X86_KERNELS 0
#endif

#if OVIDRAX_X86_KERNELS

#define OVIDRAX_SSE2 __attribute__((target("sse2")))
#define OVIDRAX_AVX2 __attribute__((target("avx2")))
#define OVIDRAX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx2")))

// The format's factors (codec/colour_coefficients.h) as the 16-bit multiply-adds take them. The
// green weight 33039 does not fit a signed 16-bit factor: it is taken as 16520 + 16519 of G.
inline constexpr int kYFromGLow = kYFromG / 2 + 1;
inline constexpr int kYFromGHigh = kYFromG / 2;
static_assert(kYFromGLow + kYFromGHigh == kYFromG && kYFromGLow < 32768);
// YUY2 to B, G, R: each channel is its part of whole Y, U, V terms plus (Y * kYFraction + its U
// and V fractions' products + bias) >> 16, with the factors split into a whole part and a 16-bit
// fraction: kRgbFromY = 65536 + 10773, kBFromU = 2 * 65536 + 1180, kGFromV = 65536 - 12255,
// kRFromV = 2 * 65536 - 26477; green's U product is blue's U fraction less 26805.
inline constexpr int kYFraction = kRgbFromY - 65536;
inline constexpr int kBFromUFraction = kBFromU - 2 * 65536;
inline constexpr int kGFromVFraction = 65536 - kGFromV;
inline constexpr int kRFromVFraction = 2 * 65536 - kRFromV;
inline constexpr int kGFromUBesideBlue = kGFromU + kBFromUFraction;
// The bias is the rounding half, the products of the offsets (Y - 16, U - 128, V - 128), and the
// offsets of the whole terms as multiples of 65536, which pass the shift exactly:
// B = Y + 2U - 272 + ..., G = Y - V + 112 + ..., R = Y + 2V - 272 + ....
inline constexpr int kBlueBias =
    kRgbRounding - 16 * kYFraction - 128 * kBFromUFraction - 272 * 65536;
inline constexpr int kGreenBias =
    kRgbRounding - 16 * kYFraction + 128 * kGFromU - 128 * kGFromVFraction + 112 * 65536;
inline constexpr int kRedBias =
    kRgbRounding - 16 * kYFraction + 128 * kRFromVFraction - 272 * 65536;

OVIDRAX_SSE2 void Rgb24RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width);
OVIDRAX_SSE2 void Rgb32RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width);
OVIDRAX_SSE2 void Yuy2RowToRgb24Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width);
OVIDRAX_SSE2 void Yuy2RowToRgb32Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width);

OVIDRAX_AVX2 void Rgb24RowToYuy2Avx2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width);
OVIDRAX_AVX2 void Rgb32RowToYuy2Avx2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width);
OVIDRAX_AVX2 void Yuy2RowToRgb24Avx2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width);
OVIDRAX_AVX2 void Yuy2RowToRgb32Avx2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width);

OVIDRAX_AVX512 void Rgb24RowToYuy2Avx512(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                         std::int32_t width);
OVIDRAX_AVX512 void Rgb32RowToYuy2Avx512(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                         std::int32_t width);
OVIDRAX_AVX512 void Yuy2RowToRgb24Avx512(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                         std::int32_t width);
OVIDRAX_AVX512 void Yuy2RowToRgb32Avx512(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                         std::int32_t width);

OVIDRAX_SSE2 void SwapBytePairsSse2(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
OVIDRAX_AVX2 void SwapBytePairsAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
OVIDRAX_AVX512 void SwapBytePairsAvx512(const std::uint8_t* in, std::uint8_t* out, std::size_t n);

OVIDRAX_SSE2 void DeltaFrameSse2(const std::uint8_t* current, const std::uint8_t* previous,
                                 std::uint8_t* out, std::size_t n);
OVIDRAX_AVX2 void DeltaFrameAvx2(const std::uint8_t* current, const std::uint8_t* previous,
                                 std::uint8_t* out, std::size_t n);
OVIDRAX_AVX512 void DeltaFrameAvx512(const std::uint8_t* current, const std::uint8_t* previous,
                                     std::uint8_t* out, std::size_t n);
OVIDRAX_SSE2 void UndoDeltaFrameSse2(const std::uint8_t* current, const std::uint8_t* previous,
                                     std::uint8_t* out, std::size_t n);
OVIDRAX_AVX2 void UndoDeltaFrameAvx2(const std::uint8_t* current, const std::uint8_t* previous,
                                     std::uint8_t* out, std::size_t n);
OVIDRAX_AVX512 void UndoDeltaFrameAvx512(const std::uint8_t* current, const std::uint8_t* previous,
                                         std::uint8_t* out, std::size_t n);

OVIDRAX_SSE2 void FrameResidualsSse2(const std::uint8_t* source, std::size_t begin, std::size_t end,
                                     std::uint8_t* residuals);
OVIDRAX_AVX2 void FrameResidualsAvx2(const std::uint8_t* source, std::size_t begin, std::size_t end,
                                     std::uint8_t* residuals);
OVIDRAX_AVX512 void FrameResidualsAvx512(const std::uint8_t* source, std::size_t begin,
                                         std::size_t end, std::uint8_t* residuals);
OVIDRAX_SSE2 void RebuildResidualsSse2(const std::uint8_t* residuals, std::uint8_t* out,
                                       std::size_t length, std::uint32_t last);
OVIDRAX_AVX2 void RebuildResidualsAvx2(const std::uint8_t* residuals, std::uint8_t* out,
                                       std::size_t length, std::uint32_t last);

#endif
