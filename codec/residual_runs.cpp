// SPDX-License-Identifier: BSD-2-Clause
#include "codec/residual_runs.h"

#include <bit>
#include <cstring>

#include "codec/scalar_kernels.h"

namespace {

inline std::uint64_t Load64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

}  // namespace

void AddPattern(const std::uint8_t* values, std::uint8_t* out, std::size_t length,
                std::uint32_t pattern) {
  // Sixteen bytes at a time as a vector of bytes, which the compiler maps to the
  // architecture's vector registers (SSE2 on x86-64) or to pieces of general registers.
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  Bytes16 add;
  for (int b = 0; b < 16; ++b) add[b] = static_cast<std::uint8_t>(pattern >> (8 * (b % 4)));
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    Bytes16 block;
    std::memcpy(&block, values + i, 16);
    block += add;
    std::memcpy(out + i, &block, 16);
  }
  for (; i < length; ++i) {
    out[i] = static_cast<std::uint8_t>(values[i] + (pattern >> (8 * (i % 4))));
  }
}

void RebuildResidualsScalar(const std::uint8_t* residuals, std::uint8_t* out, std::size_t length,
                            std::uint32_t last) {
  unsigned y = last & 0xFF;
  unsigned first = last >> 8 & 0xFF;
  unsigned second = last >> 24;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time, Y first U Y second Y first Y second from the low byte up, as
    // 16-bit lanes: the four luma residuals in one word, the four chroma residuals in another.
    // Two shifted adds give the running sums in every lane (below 2^16: no lane carries into
    // the next), and the low byte of each lane is the sum mod 256.
    constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    for (; i + 8 <= length; i += 8) {
      const std::uint64_t word = Load64(residuals + i);
      std::uint64_t luma = word & kLowBytes;
      luma += luma << 16;
      luma += luma << 32;
      luma += y * 0x0001000100010001ull;
      std::uint64_t chroma = word >> 8 & kLowBytes;
      chroma += chroma << 32;
      chroma += (first | second << 16) * 0x0000000100000001ull;
      const std::uint64_t bytes = (luma & kLowBytes) | (chroma & kLowBytes) << 8;
      std::memcpy(out + i, &bytes, 8);
      y = luma >> 48 & 0xFF;
      first = chroma >> 32 & 0xFF;
      second = chroma >> 48 & 0xFF;
    }
  }
  for (; i + 4 <= length; i += 4) {
    out[i] = static_cast<std::uint8_t>(y += residuals[i]);
    out[i + 1] = static_cast<std::uint8_t>(first += residuals[i + 1]);
    out[i + 2] = static_cast<std::uint8_t>(y += residuals[i + 2]);
    out[i + 3] = static_cast<std::uint8_t>(second += residuals[i + 3]);
  }
  if (i < length) {
    out[i] = static_cast<std::uint8_t>(y + residuals[i]);
    out[i + 1] = static_cast<std::uint8_t>(first + residuals[i + 1]);
  }
}
