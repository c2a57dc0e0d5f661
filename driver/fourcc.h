// Four-character codes the driver knows, first character in the low byte.
#pragma once

#include <cstdint>

constexpr std::uint32_t MakeFourcc(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24);
}

inline constexpr std::uint32_t kFourccOvrx = MakeFourcc("OVRX");
inline constexpr std::uint32_t kFourccYuy2 = MakeFourcc("YUY2");
inline constexpr std::uint32_t kFourccVyuy = MakeFourcc("VYUY");
inline constexpr std::uint32_t kFourccUyvy = MakeFourcc("UYVY");
inline constexpr std::uint32_t kFourccDib = MakeFourcc("DIB ");
inline constexpr std::uint32_t kFourccVidc = MakeFourcc("vidc");
