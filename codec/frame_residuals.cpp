// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frame_residuals.h"

#include "codec/codec_kernels.h"
#include "codec/scalar_kernels.h"

namespace {

constexpr std::size_t Lag(std::size_t i) {
  // Offset 6 (Y) looks back to offset 4, offset 7 (V) to offset 3.
  return (i & 1) != 0 ? 4 : 2;
}

}  // namespace

void FrameResidualsScalar(const std::uint8_t* source, std::size_t begin, std::size_t end,
                          std::uint8_t* residuals) {
  for (std::size_t i = begin; i < end; ++i) {
    // The output counts from 0, but Lag takes the frame offset, whose parity tells Y from chroma.
    // A 3 predicted from a 5 is stored as 254.
    residuals[i - begin] = static_cast<std::uint8_t>(source[i] - source[i - Lag(i)]);
  }
}

void FrameResiduals(const std::uint8_t* source, std::size_t begin, std::size_t end,
                    std::uint8_t* residuals) {
  Kernels().frame_residuals(source, begin, end, residuals);
}
