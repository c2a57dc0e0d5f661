// SPDX-License-Identifier: BSD-2-Clause
// The x86 forms of the codec kernels (see codec/codec_kernels.h), built on x86 only; each
// function carries the target attribute of its level, so the rest of the code keeps the
// architecture's baseline and these run only where the CPU reports the level.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define OVIDRAX_X86_KERNELS 1
#else
// Defined as 0 rather than left undefined, so code must test it with #if; an #ifdef would hold on
// every architecture.
#define OVIDRAX_X86_KERNELS 0
#endif

#if OVIDRAX_X86_KERNELS

#define OVIDRAX_SSE2 __attribute__((target("sse2")))
#define OVIDRAX_AVX2 __attribute__((target("avx2")))
// The level needs all of these at once: BW for the byte masks, VBMI for the RGB24 byte permutes,
// and AVX2 because FrameResidualsAvx512 hands its tail to FrameResidualsAvx2.
#define OVIDRAX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx2")))

OVIDRAX_SSE2 void Rgb24RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width);
OVIDRAX_SSE2 void Rgb32RowToYuy2Sse2(const std::uint8_t* rgb, std::uint8_t* yuy2,
                                     std::int32_t width);
// A step stores 8-byte pieces at offsets 0, 6, 12 and 18, in that order because each ends in two
// zero bytes that the next piece overwrites. The last one's zeros land on bytes 24 and 25, past
// the step's eight pixels.
OVIDRAX_SSE2 void Yuy2RowToRgb24Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width);
OVIDRAX_SSE2 void Yuy2RowToRgb32Sse2(const std::uint8_t* yuy2, std::uint8_t* rgb,
                                     std::int32_t width);

// A step loads 16 bytes at offsets 0, 12, 24 and 36, so it reads 52 bytes for the 48 of its
// sixteen pixels.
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

// Writes the residual of source[begin] to residuals[0]. The vector loop reads from four bytes
// before begin, so those must exist, and end must not be below begin, as the unsigned end - i
// would wrap.
OVIDRAX_SSE2 void FrameResidualsSse2(const std::uint8_t* source, std::size_t begin, std::size_t end,
                                     std::uint8_t* residuals);
OVIDRAX_AVX2 void FrameResidualsAvx2(const std::uint8_t* source, std::size_t begin, std::size_t end,
                                     std::uint8_t* residuals);
// The tail falls through the narrower levels: 100 bytes go as 64 here, 32 in the AVX2 form and 4
// in the scalar one.
OVIDRAX_AVX512 void FrameResidualsAvx512(const std::uint8_t* source, std::size_t begin,
                                         std::size_t end, std::uint8_t* residuals);
// The vector loop adds last to every 4-byte group, so its bytes 0 and 2 must both hold the
// previous Y. With last bytes 10, 20, 10, 30, residuals 1, 2, 3, 4 have sums 1, 2, 4, 4 and
// rebuild to 11, 22, 14, 34.
OVIDRAX_SSE2 void RebuildResidualsSse2(const std::uint8_t* residuals, std::uint8_t* out,
                                       std::size_t length, std::uint32_t last);
// Sums form per 16-byte lane, so the lower lane's totals are added to the upper before the carry;
// the upper lane's totals then feed the next carry.
OVIDRAX_AVX2 void RebuildResidualsAvx2(const std::uint8_t* residuals, std::uint8_t* out,
                                       std::size_t length, std::uint32_t last);

#endif
