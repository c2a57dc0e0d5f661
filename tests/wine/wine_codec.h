// SPDX-License-Identifier: BSD-2-Clause
// Driving the installed codec through the platform's compression manager: open, compress a
// clip frame by frame, decompress it again.
#pragma once

#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <cstdint>
#include <vector>

#include "tests/wine/wine_check.h"

inline constexpr DWORD kOvrx = mmioFOURCC('O', 'V', 'R', 'X');
inline constexpr DWORD kYuy2 = mmioFOURCC('Y', 'U', 'Y', '2');

inline BITMAPINFOHEADER PictureHeader(int width, int height, WORD bits, DWORD compression) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = compression;
  const DWORD stride = bits == 24 ? ((static_cast<DWORD>(width) * 3 + 3) & ~3u)
                                  : static_cast<DWORD>(width) * bits / 8;
  h.biSizeImage = stride * static_cast<DWORD>(height);
  return h;
}

struct CodedFrame {
  std::vector<std::uint8_t> bytes;
  bool key = false;
};

// Compresses frames with ICCompress as a careful host does: the proposed output format, a buffer
// of ICCompressGetSize bytes, the previous input picture as lpPrev. Returns no frames on failure.
inline std::vector<CodedFrame> CompressFrames(HIC codec, BITMAPINFOHEADER in,
                                              const std::vector<std::vector<std::uint8_t>>& frames,
                                              BITMAPINFOHEADER* out_format) {
  std::vector<CodedFrame> coded;
  BITMAPINFOHEADER out{};
  if (!WINE_CHECK_EQ(ICCompressGetFormat(codec, &in, &out), ICERR_OK)) return coded;
  const DWORD size = ICCompressGetSize(codec, &in, &out);
  std::vector<std::uint8_t> buffer(size);
  if (!WINE_CHECK_EQ(ICCompressBegin(codec, &in, &out), ICERR_OK)) return coded;
  const DWORD key_size = out.biSizeImage;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    DWORD ckid = 0;
    DWORD flags = 0;
    out.biSizeImage = key_size;
    const DWORD result =
        ICCompress(codec, f == 0 ? ICCOMPRESS_KEYFRAME : 0, &out, buffer.data(), &in,
                   const_cast<std::uint8_t*>(frames[f].data()), &ckid, &flags, static_cast<LONG>(f),
                   0, ICQUALITY_DEFAULT, f == 0 ? nullptr : &in,
                   f == 0 ? nullptr : const_cast<std::uint8_t*>(frames[f - 1].data()));
    if (!WINE_CHECK_EQ(result, ICERR_OK)) break;
    WINE_CHECK_EQ(ckid, kOvrx);
    if (!WINE_CHECK(out.biSizeImage > 0 && out.biSizeImage <= size)) break;
    coded.push_back({std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + out.biSizeImage),
                     (flags & AVIIF_KEYFRAME) != 0});
  }
  ICCompressEnd(codec);
  if (out_format != nullptr) *out_format = out;
  return coded;
}

// Decompresses coded frames into pictures of the given output format, marking every frame that
// is not a key frame as the platform's hosts do.
inline std::vector<std::vector<std::uint8_t>> DecompressFrames(
    HIC codec, BITMAPINFOHEADER in, BITMAPINFOHEADER out, const std::vector<CodedFrame>& coded) {
  std::vector<std::vector<std::uint8_t>> pictures;
  if (!WINE_CHECK_EQ(ICDecompressQuery(codec, &in, &out), ICERR_OK)) return pictures;
  if (!WINE_CHECK_EQ(ICDecompressBegin(codec, &in, &out), ICERR_OK)) return pictures;
  for (const CodedFrame& frame : coded) {
    std::vector<std::uint8_t> picture(out.biSizeImage);
    in.biSizeImage = static_cast<DWORD>(frame.bytes.size());
    const DWORD result =
        ICDecompress(codec, frame.key ? 0 : ICDECOMPRESS_NOTKEYFRAME, &in,
                     const_cast<std::uint8_t*>(frame.bytes.data()), &out, picture.data());
    if (!WINE_CHECK_EQ(result, ICERR_OK)) break;
    pictures.push_back(std::move(picture));
  }
  ICDecompressEnd(codec);
  return pictures;
}

inline int CountKeyFrames(const std::vector<CodedFrame>& coded) {
  int keys = 0;
  for (const CodedFrame& frame : coded) keys += frame.key ? 1 : 0;
  return keys;
}

// Every picture equal to its expected one; reports the first frame that differs.
inline void CheckSamePictures(const std::vector<std::vector<std::uint8_t>>& actual,
                              const std::vector<std::vector<std::uint8_t>>& expected) {
  if (!WINE_CHECK_EQ(actual.size(), expected.size())) return;
  for (std::size_t f = 0; f < actual.size(); ++f) {
    if (actual[f] != expected[f]) {
      WINE_CHECK(actual[f] == expected[f]);
      std::printf("  frame %zu is the first that differs\n", f);
      return;
    }
  }
}
