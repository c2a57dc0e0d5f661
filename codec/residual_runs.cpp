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
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: the low seven bits of each byte added apart, the top bit by xor,
    // so that no byte carries into the next.
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t add = pattern * 0x0000000100000001ull;
    for (; i + 8 <= length; i += 8) {
      const std::uint64_t word = Load64(values + i);
      const std::uint64_t sum = ((word & kLow7) + (add & kLow7)) ^ ((word ^ add) & ~kLow7);
      std::memcpy(out + i, &sum, 8);
    }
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
