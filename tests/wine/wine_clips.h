// SPDX-License-Identifier: BSD-2-Clause
// Small synthetic clips for the Windows test programs: a textured background with a moving
// square and a noisy patch, and two flat grey frames (30 and 31) that the keep-the-smaller trial
// codes as key frames.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/colour_conversion.h"

constexpr int kClipWidth = 64;
constexpr int kClipHeight = 32;
constexpr int kClipFrames = 70;
constexpr int kFlatFrame = 30;

inline bool IsFlatFrame(int frame) {
  return frame == kFlatFrame || frame == kFlatFrame + 1;
}

inline std::uint32_t NextNoise(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 24;
}

// Channel c (0..2) of pixel (x, y), top-down, in frame f.
inline std::uint8_t ClipSample(int f, int x, int y, int c, std::uint32_t& noise) {
  if (IsFlatFrame(f)) return 128;
  const int square_x = (f * 2) % (kClipWidth - 8);
  if (x >= square_x && x < square_x + 8 && y >= 8 && y < 16)
    return static_cast<std::uint8_t>(200 - c * 40);
  if (x >= 40 && x < 44 && y >= 20 && y < 24) return static_cast<std::uint8_t>(NextNoise(noise));
  return static_cast<std::uint8_t>(32 + ((x * (3 + c) + y * 2 + c * 50) & 0x7f));
}

// Frame f as YUY2 (top-down, Y0 U Y1 V), studio range.
inline std::vector<std::uint8_t> Yuy2ClipFrame(int f) {
  std::vector<std::uint8_t> frame(kClipWidth * kClipHeight * 2);
  std::uint32_t noise = 12345u + static_cast<std::uint32_t>(f);
  std::size_t i = 0;
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; x += 2) {
      frame[i++] = ClipSample(f, x, y, 0, noise);
      frame[i++] = ClipSample(f, x, y, 1, noise);
      frame[i++] = ClipSample(f, x + 1, y, 0, noise);
      frame[i++] = ClipSample(f, x, y, 2, noise);
    }
  }
  return frame;
}

// Frame f as the platform's RGB bitmap (bottom-up B, G, R[, 0]) with pixel_bytes 3 or 4.
inline std::vector<std::uint8_t> RgbClipFrame(int f, int pixel_bytes) {
  const std::uint32_t stride =
      pixel_bytes == 3 ? Rgb24Stride(kClipWidth) : static_cast<std::uint32_t>(kClipWidth * 4);
  std::vector<std::uint8_t> frame(stride * kClipHeight);
  std::uint32_t noise = 777u + static_cast<std::uint32_t>(f);
  for (int y = 0; y < kClipHeight; ++y) {
    std::uint8_t* row = frame.data() + (kClipHeight - 1 - y) * stride;
    for (int x = 0; x < kClipWidth; ++x)
      for (int c = 0; c < 3; ++c) row[x * pixel_bytes + c] = ClipSample(f, x, y, c, noise);
  }
  return frame;
}

// What an RGB frame becomes after the codec's trip through YUY2: the same two conversions.
inline std::vector<std::uint8_t> ThroughYuy2(const std::vector<std::uint8_t>& rgb, int in_bytes,
                                             int out_bytes) {
  std::vector<std::uint8_t> yuy2(kClipWidth * kClipHeight * 2);
  if (in_bytes == 3) {
    Rgb24ToYuy2(rgb.data(), yuy2.data(), kClipWidth, kClipHeight);
  } else {
    Rgb32ToYuy2(rgb.data(), yuy2.data(), kClipWidth, kClipHeight);
  }
  const std::uint32_t stride =
      out_bytes == 3 ? Rgb24Stride(kClipWidth) : static_cast<std::uint32_t>(kClipWidth * 4);
  std::vector<std::uint8_t> out(stride * kClipHeight);
  if (out_bytes == 3) {
    Yuy2ToRgb24(yuy2.data(), out.data(), kClipWidth, kClipHeight);
  } else {
    Yuy2ToRgb32(yuy2.data(), out.data(), kClipWidth, kClipHeight);
  }
  return out;
}
