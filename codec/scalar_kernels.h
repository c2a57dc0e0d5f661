// SPDX-License-Identifier: BSD-2-Clause
// The scalar forms of the codec's kernels (the reference of CodecKernels) and the row tails the
// vector forms finish their rows with.
#pragma once

#include <cstddef>
#include <cstdint>

// A row from pixel pair first_pair on (its destination and source offsets included): pairs
// first_pair .. width / 2 - 1 and the lone last pixel of an odd width. The YUY2-to-RGB form takes
// the previous pair's chroma from the source when first_pair > 0.
void Rgb24RowToYuy2From(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                        std::int32_t first_pair);
void Rgb32RowToYuy2From(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width,
                        std::int32_t first_pair);
void Yuy2RowToRgb24From(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                        std::int32_t first_pair);
void Yuy2RowToRgb32From(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width,
                        std::int32_t first_pair);

void Rgb24RowToYuy2Scalar(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width);
void Rgb32RowToYuy2Scalar(const std::uint8_t* rgb, std::uint8_t* yuy2, std::int32_t width);
void Yuy2RowToRgb24Scalar(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width);
void Yuy2RowToRgb32Scalar(const std::uint8_t* yuy2, std::uint8_t* rgb, std::int32_t width);
void SwapBytePairsScalar(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
void DeltaFrameScalar(const std::uint8_t* current, const std::uint8_t* previous, std::uint8_t* out,
                      std::size_t n);
void UndoDeltaFrameScalar(const std::uint8_t* current, const std::uint8_t* previous,
                          std::uint8_t* out, std::size_t n);
void FrameResidualsScalar(const std::uint8_t* source, std::size_t begin, std::size_t end,
                          std::uint8_t* residuals);
void RebuildResidualsScalar(const std::uint8_t* residuals, std::uint8_t* out, std::size_t length,
                            std::uint32_t last);
