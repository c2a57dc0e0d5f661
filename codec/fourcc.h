// SPDX-License-Identifier: BSD-2-Clause
// Four-character codes as the platform and RIFF files store them: first character in the low
// byte.
#pragma once

#include <cstdint>

constexpr std::uint32_t Fourcc(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24);
}

// The codec's own code: the handler of its streams and the compression of its frames.
inline constexpr std::uint32_t kFourccOvrx = Fourcc("OVRX");
