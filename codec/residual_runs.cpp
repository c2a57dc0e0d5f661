#include "codec/residual_runs.h"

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
  std::uint8_t y = static_cast<std::uint8_t>(last);
  std::uint8_t first = static_cast<std::uint8_t>(last >> 8);
  std::uint8_t second = static_cast<std::uint8_t>(last >> 24);
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    out[i] = y = static_cast<std::uint8_t>(y + residuals[i]);
    out[i + 1] = first = static_cast<std::uint8_t>(first + residuals[i + 1]);
    out[i + 2] = y = static_cast<std::uint8_t>(y + residuals[i + 2]);
    out[i + 3] = second = static_cast<std::uint8_t>(second + residuals[i + 3]);
  }
  if (i < length) {
    out[i] = static_cast<std::uint8_t>(y + residuals[i]);
    out[i + 1] = static_cast<std::uint8_t>(first + residuals[i + 1]);
  }
}
