// SPDX-License-Identifier: BSD-2-Clause
// Runs of decoded running values: each residual added to the value before it of its component,
// every component from 0 at the run's first value. A run starts at an even frame offset: luma,
// chroma, luma, chroma. Its chroma values alternate between the two chroma components; which
// comes first depends on the frame offset (U at offsets 1 mod 4, V at 3 mod 4).
#pragma once

#include <cstddef>
#include <cstdint>

// The residual sums mod 256 up to a point of a run, which are its running values there: luma,
// and chroma by its index in the run counted from an index a multiple of 4: chroma[0] for index
// 1 mod 4, chroma[1] for index 3 mod 4.
struct ResidualSums {
  std::uint8_t luma;
  std::uint8_t chroma[2];
};

// out[i] = values[i] + byte i % 4 of pattern (low byte first), mod 256, for i < length: a run
// of running values moved onto the frame's components. values and out do not overlap.
void AddPattern(const std::uint8_t* values, std::uint8_t* out, std::size_t length,
                std::uint32_t pattern);
