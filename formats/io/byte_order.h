// SPDX-License-Identifier: BSD-2-Clause
// Little-endian reads and writes of the fixed-width fields of RIFF chunks, and four-character
// codes (codec/fourcc.h) as text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "codec/fourcc.h"

// Built from single bytes, so the result does not depend on the host's byte order and p needs no
// alignment.
inline std::uint16_t GetU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run into
// the sign bit.
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t GetU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}
// Keeps only the low 16 bits of v, so callers clamp larger values first.
inline void PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// 0x12345678 is stored as 78 56 34 12.
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutU64(std::uint8_t* p, std::uint64_t v) {
  PutU32(p, static_cast<std::uint32_t>(v));
  PutU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// "OVRX" for printing; bytes outside printable ASCII as '?'.
inline std::string FourccText(std::uint32_t code) {
  // The lowest byte is the first character, the same order in which PutU32 stores a code.
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xff);
    text[static_cast<std::size_t>(i)] = (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}
