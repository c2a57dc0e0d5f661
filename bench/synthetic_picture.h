// SPDX-License-Identifier: BSD-2-Clause
// The benchmarks' test picture: a diagonal gradient with a little pseudo-random noise, the same
// bytes in every benchmark program that times the kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovidrax::bench {

inline std::vector<std::uint8_t> SyntheticPicture(std::size_t bytes, std::size_t row_bytes) {
  std::vector<std::uint8_t> picture(bytes);
  std::uint32_t noise = 0x12345678u;
  for (std::size_t i = 0; i < bytes; ++i) {
    noise = noise * 1664525u + 1013904223u;
    picture[i] =
        static_cast<std::uint8_t>((i / row_bytes / 5 + i % row_bytes / 7 + (noise >> 29)) & 0xFF);
  }
  return picture;
}

}  // namespace ovidrax::bench
