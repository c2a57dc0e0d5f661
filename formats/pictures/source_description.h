// SPDX-License-Identifier: BSD-2-Clause
// What the pictures of a clip were before the codec saw them, kept in our own "ovsd" chunk of
// the AVI header list (other readers skip it): the input kind ("y4m", "yuy2", "uyvy", "rgb24",
// "ppm") and, for YUV4MPEG2, the header fields other than size and rate (chroma tag, interlace,
// aspect, X extensions), so decoding writes the stream back as it came.
// Stored as text lines "kind=...", "y4m=...", "keys=...", with an empty line added when needed for
// an even chunk size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SourceDescription {
  std::string kind;
  std::string y4m_fields;
  // Where the key frames are, for readers of a file whose index was lost: "all" (no delta
  // frames) or "64" (frames 0, 64, 128, ...); empty when the codec chose (its trial).
  std::string keys;
};

std::vector<std::uint8_t> EncodeSourceDescription(const SourceDescription& description);
// Unknown lines are ignored; an empty or unreadable chunk gives an empty description.
SourceDescription DecodeSourceDescription(const std::vector<std::uint8_t>& chunk);
