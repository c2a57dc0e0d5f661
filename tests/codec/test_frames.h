// SPDX-License-Identifier: BSD-2-Clause
// Frames of known character for the frame coder tests: noise, the longest codes, a gradient and
// mixes of short and long codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed);
// Every luma residual 139 and every chroma residual 128: every code of the longest length.
std::vector<std::uint8_t> LongestCodes(std::size_t n);
// A smooth YUY2 gradient: luma ramps along each row, chroma drifts slowly.
std::vector<std::uint8_t> Gradient(int width, int height);
// Runs of noise (long codes) between runs of a repeated pixel pair (the shortest codes).
std::vector<std::uint8_t> NoiseAndFlatRuns(std::size_t n, unsigned seed);
// Every residual small (-2..2) or, with odds large_in_16 in 16, random.
std::vector<std::uint8_t> SmallAndLargeResiduals(std::size_t n, unsigned seed,
                                                 unsigned large_in_16);
