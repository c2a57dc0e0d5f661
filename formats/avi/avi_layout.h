// SPDX-License-Identifier: BSD-2-Clause
// The fixed records of an AVI file as this tool writes and reads them: the main header (avih),
// the stream header (strh), the stream format (strf, a bitmap header for video), and the chunk
// ids. All fields are little-endian; the structs are built and parsed field by field.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/io/byte_order.h"

inline constexpr std::uint32_t kRiff = Fourcc("RIFF");
inline constexpr std::uint32_t kList = Fourcc("LIST");
inline constexpr std::uint32_t kAviType = Fourcc("AVI ");
inline constexpr std::uint32_t kAvixType = Fourcc("AVIX");
inline constexpr std::uint32_t kHdrl = Fourcc("hdrl");
inline constexpr std::uint32_t kAvih = Fourcc("avih");
inline constexpr std::uint32_t kStrl = Fourcc("strl");
inline constexpr std::uint32_t kStrh = Fourcc("strh");
inline constexpr std::uint32_t kStrf = Fourcc("strf");
inline constexpr std::uint32_t kIndx = Fourcc("indx");
inline constexpr std::uint32_t kVprp = Fourcc("vprp");
inline constexpr std::uint32_t kOdml = Fourcc("odml");
inline constexpr std::uint32_t kDmlh = Fourcc("dmlh");
inline constexpr std::uint32_t kMovi = Fourcc("movi");
inline constexpr std::uint32_t kRec = Fourcc("rec ");
inline constexpr std::uint32_t kIdx1 = Fourcc("idx1");
inline constexpr std::uint32_t kJunk = Fourcc("JUNK");
inline constexpr std::uint32_t kVids = Fourcc("vids");
inline constexpr std::uint32_t kVideoChunk = Fourcc("00dc");
inline constexpr std::uint32_t kVideoIndex = Fourcc("ix00");
// Our own chunk in the header list, ignored by other readers: the source's picture description
// (see source_description.h).
inline constexpr std::uint32_t kSourceDescription = Fourcc("ovsd");

inline constexpr std::uint32_t kAvifHasIndex = 0x10;
inline constexpr std::uint32_t kAviifKeyframe = 0x10;

inline constexpr std::uint32_t kAvihSize = 56;
inline constexpr std::uint32_t kStrhSize = 56;
inline constexpr std::uint32_t kDmlhSize = 248;

// The video stream as the file describes it.
struct AviVideoFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rate = 25;  // frames per second = rate / scale
  std::uint32_t scale = 1;
  std::uint32_t handler = kFourccOvrx;
  std::vector<std::uint8_t> format;  // the strf payload: a BITMAPINFOHEADER (40 bytes or more)
  std::vector<std::uint8_t> source_description;  // our "ovsd" chunk, empty when absent
  std::vector<std::uint8_t> video_properties;    // the "vprp" payload, empty when absent
};

// Stream number nn of a chunk id "nnxx", or -1 when the first two characters are not digits.
inline int ChunkStreamNumber(std::uint32_t ckid) {
  const int a = static_cast<int>(ckid & 0xff) - '0';
  const int b = static_cast<int>((ckid >> 8) & 0xff) - '0';
  if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
  return a * 10 + b;
}
// The two-character kind of a chunk id "nnxx": "db", "dc", "wb", "pc", "ix".
inline std::uint16_t ChunkKind(std::uint32_t ckid) {
  return static_cast<std::uint16_t>(ckid >> 16);
}
inline bool IsVideoFrameKind(std::uint32_t ckid) {
  const std::uint16_t kind = ChunkKind(ckid);
  return kind == ('d' | ('b' << 8)) || kind == ('d' | ('c' << 8));
}
