#include "codec/residual_runs.h"

#include <bit>
#include <cstring>

#include "codec/codec_kernels.h"
#include "codec/scalar_kernels.h"

void AddSums(ResidualSums& sums, const std::uint8_t* residuals, std::uint32_t length,
             std::uint32_t first) {
  // Unsigned sums wrap: the low byte is the sum mod 256.
  unsigned luma = 0;
  unsigned chroma[2] = {0, 0};
  std::uint32_t i = 0;
  // To an index a multiple of 4, then whole groups.
  if (first % 4 == 2 && i < length) {
    luma += residuals[0];
    chroma[1] += residuals[1];
    i = 2;
  }
  for (; i + 4 <= length; i += 4) {
    luma += residuals[i] + residuals[i + 2];
    chroma[0] += residuals[i + 1];
    chroma[1] += residuals[i + 3];
  }
  if (i < length) {
    luma += residuals[i];
    chroma[0] += residuals[i + 1];
  }
  sums.luma = static_cast<std::uint8_t>(sums.luma + luma);
  sums.chroma[0] = static_cast<std::uint8_t>(sums.chroma[0] + chroma[0]);
  sums.chroma[1] = static_cast<std::uint8_t>(sums.chroma[1] + chroma[1]);
}

namespace {

inline std::uint64_t Load64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

}  // namespace

void RebuildResiduals(const std::uint8_t* residuals, std::uint32_t length,
                      std::uint8_t* destination, std::size_t offset, Predictors predictors) {
  // The chroma component of the run's first chroma residual, then the other.
  const std::uint32_t first = offset % 4 == 0 ? predictors.u : predictors.v;
  const std::uint32_t second = offset % 4 == 0 ? predictors.v : predictors.u;
  const std::uint32_t y = predictors.y;
  Kernels().rebuild_residuals(residuals, destination + offset, length,
                              y | first << 8 | y << 16 | second << 24);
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
