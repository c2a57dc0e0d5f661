// SPDX-License-Identifier: BSD-2-Clause
#include "codec/delta_frame.h"

#include "codec/codec_kernels.h"
#include "codec/scalar_kernels.h"

// Takes and undoes byte differences in plain loops; the public pair at the end goes through
// whichever functions Kernels() holds.
void DeltaFrameScalar(const std::uint8_t* current, const std::uint8_t* previous, std::uint8_t* out,
                      std::size_t n) {
  // The int difference is cut to its low byte: 3 - 5 = -2 is stored as 254.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(current[i] - previous[i]);
}

void UndoDeltaFrameScalar(const std::uint8_t* current, const std::uint8_t* previous,
                          std::uint8_t* out, std::size_t n) {
  // The sum wraps back the same way: 254 + 5 = 259 is stored as 3.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(current[i] + previous[i]);
}

void DeltaFrame(const std::uint8_t* current, const std::uint8_t* previous, std::uint8_t* out,
                std::size_t n) {
  Kernels().delta_frame(current, previous, out, n);
}

void UndoDeltaFrame(const std::uint8_t* current, const std::uint8_t* previous, std::uint8_t* out,
                    std::size_t n) {
  Kernels().undo_delta_frame(current, previous, out, n);
}
