// Runs of decoded residuals: their sums per component and the frame bytes rebuilt from them.
// Small loops of their own, so that vector versions can stand in for them.
//
// A run holds residuals in frame order from an even frame offset: luma, chroma, luma, chroma.
// Its chroma residuals alternate between the two chroma components; which comes first depends on
// the frame offset (U at offsets 1 mod 4, V at 3 mod 4).
#pragma once

#include <cstddef>
#include <cstdint>

// Sums mod 256: luma, and chroma by its index in the run counted from an index a multiple of 4:
// chroma[0] for index 1 mod 4, chroma[1] for index 3 mod 4.
struct ResidualSums {
  std::uint8_t luma;
  std::uint8_t chroma[2];
};

// Adds the length residuals from index first (even) on; length is even.
void AddSums(ResidualSums& sums, const std::uint8_t* residuals, std::uint32_t length,
             std::uint32_t first);

// The last Y, U and V values before a frame offset.
struct Predictors {
  std::uint8_t y;
  std::uint8_t u;
  std::uint8_t v;
};

// Writes destination[offset], ... [offset + length - 1] (offset even, length even) as running
// sums of the residuals, from the predictors before offset.
void RebuildResiduals(const std::uint8_t* residuals, std::uint32_t length,
                      std::uint8_t* destination, std::size_t offset, Predictors predictors);
