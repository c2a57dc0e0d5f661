// SPDX-License-Identifier: BSD-2-Clause
// Synthetic clips of any even width and any height for the AVI file tests, in the layouts the
// platform's library takes (YUY2 top-down, RGB24 bottom-up B, G, R with rows padded to 4 bytes)
// and the raw layouts of the command-line tool (YUY2, top-down R, G, B rows, YUV4MPEG2 planar),
// written to files for the tool to read.
//
// Every clip has a textured background, a moving square, a noisy patch, one frame repeating the
// picture before it (all residuals 0) and two flat grey frames that the keep-the-smaller trial
// codes as key frames.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "codec/colour_conversion.h"

struct AviClip {
  int width;
  int height;
  int frames;
};

using Picture = std::vector<std::uint8_t>;

constexpr int kRepeatedFrame = 7;  // shows frame 6's picture again
constexpr int kAviFlatFrame = 10;  // frames 10 and 11 are flat grey

// The picture a frame shows: frame 7 repeats frame 6.
inline int PictureNumber(int frame) {
  return frame == kRepeatedFrame ? kRepeatedFrame - 1 : frame;
}

inline std::uint8_t AviNoise(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<std::uint8_t>(state >> 24);
}

// Channel c (0..2) of pixel (x, y), top-down, in frame f.
inline std::uint8_t AviSample(const AviClip& clip, int f, int x, int y, int c,
                              std::uint32_t& noise) {
  const int p = PictureNumber(f);
  if (p == kAviFlatFrame || p == kAviFlatFrame + 1) return 128;
  const int side = clip.height / 4 > 2 ? clip.height / 4 : 2;
  const int square_x = (p * 3) % (clip.width - side);
  const int square_y = (p * 2) % (clip.height - side);
  if (x >= square_x && x < square_x + side && y >= square_y && y < square_y + side)
    return static_cast<std::uint8_t>(210 - c * 45);
  if (x >= clip.width / 2 && x < clip.width / 2 + 6 && y >= clip.height / 2 &&
      y < clip.height / 2 + 5)
    return AviNoise(noise);
  return static_cast<std::uint8_t>(24 + ((x * (2 + c) + y * 3 + c * 40 + p) & 0x9f));
}

inline std::size_t Yuy2Size(const AviClip& clip) {
  return static_cast<std::size_t>(clip.width) * clip.height * 2;
}

inline std::size_t Rgb24Size(const AviClip& clip) {
  return static_cast<std::size_t>(Rgb24Stride(clip.width)) * clip.height;
}

// Frame f as YUY2 (Y0 U Y1 V), studio range.
inline Picture Yuy2Picture(const AviClip& clip, int f) {
  Picture picture(Yuy2Size(clip));
  std::uint32_t noise = 4321u + static_cast<std::uint32_t>(PictureNumber(f));
  std::size_t i = 0;
  for (int y = 0; y < clip.height; ++y) {
    for (int x = 0; x < clip.width; x += 2) {
      picture[i++] = static_cast<std::uint8_t>(16 + AviSample(clip, f, x, y, 0, noise) * 219 / 255);
      picture[i++] = static_cast<std::uint8_t>(16 + AviSample(clip, f, x, y, 1, noise) * 224 / 255);
      picture[i++] =
          static_cast<std::uint8_t>(16 + AviSample(clip, f, x + 1, y, 0, noise) * 219 / 255);
      picture[i++] = static_cast<std::uint8_t>(16 + AviSample(clip, f, x, y, 2, noise) * 224 / 255);
    }
  }
  return picture;
}

// Frame f as the platform's RGB24 bitmap.
inline Picture Rgb24Picture(const AviClip& clip, int f) {
  const std::uint32_t stride = Rgb24Stride(clip.width);
  Picture picture(Rgb24Size(clip), 0);
  std::uint32_t noise = 8765u + static_cast<std::uint32_t>(PictureNumber(f));
  for (int y = 0; y < clip.height; ++y) {
    std::uint8_t* row = picture.data() + static_cast<std::size_t>(clip.height - 1 - y) * stride;
    for (int x = 0; x < clip.width; ++x)
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = AviSample(clip, f, x, y, c, noise);
  }
  return picture;
}

// What the codec's RGB24 path delivers for an RGB24 picture: the picture through YUY2 and back.
inline Picture Rgb24ThroughYuy2(const AviClip& clip, const Picture& rgb) {
  Picture yuy2(Yuy2Size(clip));
  Rgb24ToYuy2(rgb.data(), yuy2.data(), clip.width, clip.height);
  Picture out(Rgb24Size(clip));
  Yuy2ToRgb24(yuy2.data(), out.data(), clip.width, clip.height);
  return out;
}

inline Picture Yuy2AsRgb24(const AviClip& clip, const Picture& yuy2) {
  Picture out(Rgb24Size(clip));
  Yuy2ToRgb24(yuy2.data(), out.data(), clip.width, clip.height);
  return out;
}

// The tool's raw RGB24 layout: top-down R, G, B rows without padding.
inline void AppendRgbRows(const AviClip& clip, const Picture& bitmap, std::string* out) {
  const std::uint32_t stride = Rgb24Stride(clip.width);
  for (int y = clip.height - 1; y >= 0; --y) {
    const std::uint8_t* row = bitmap.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < clip.width; ++x) {
      out->push_back(static_cast<char>(row[x * 3 + 2]));
      out->push_back(static_cast<char>(row[x * 3 + 1]));
      out->push_back(static_cast<char>(row[x * 3]));
    }
  }
}

// A YUY2 picture with the chroma of every odd row replaced by the row above's: what a 4:2:0
// picture made from the even rows' chroma becomes when its chroma rows are doubled.
inline Picture Yuy2WithDoubledChroma(const AviClip& clip, Picture yuy2) {
  const std::size_t stride = static_cast<std::size_t>(clip.width) * 2;
  for (int y = 1; y < clip.height; y += 2) {
    for (std::size_t i = 1; i < stride; i += 2) yuy2[y * stride + i] = yuy2[(y - 1) * stride + i];
  }
  return yuy2;
}

// One YUV4MPEG2 frame (after its "FRAME" line) from a YUY2 picture: Y, Cb, Cr planes; with
// chroma_420 only the even rows' chroma, (height + 1) / 2 rows.
inline void AppendPlanar(const AviClip& clip, const Picture& yuy2, bool chroma_420,
                         std::string* out) {
  const std::size_t stride = static_cast<std::size_t>(clip.width) * 2;
  for (std::size_t i = 0; i < yuy2.size(); i += 2) out->push_back(static_cast<char>(yuy2[i]));
  for (int plane = 0; plane < 2; ++plane) {
    for (int y = 0; y < clip.height; y += chroma_420 ? 2 : 1) {
      for (std::size_t i = 1 + 2 * static_cast<std::size_t>(plane); i < stride; i += 4)
        out->push_back(static_cast<char>(yuy2[y * stride + i]));
    }
  }
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::string PictureBytes(const Picture& picture) {
  return {reinterpret_cast<const char*>(picture.data()), picture.size()};
}
