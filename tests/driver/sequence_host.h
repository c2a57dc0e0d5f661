// SPDX-License-Identifier: BSD-2-Clause
// A minimal host and a minimal player of the two sequences, calling the driver's operations
// directly on an instance of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/colour_conversion.h"
#include "driver/compress_sequence.h"
#include "driver/decompress_sequence.h"
#include "driver/negotiation.h"
#include "driver_test_support.h"

// A minimal host: one instance, the negotiated headers, a buffer of the told size.
struct Host {
  CodecInstance codec;
  BITMAPINFOHEADER in{};
  BITMAPINFOHEADER out{};
  std::vector<std::uint8_t> coded;
  std::vector<std::uint8_t> previous;  // what a careful host passes as lpPrev
  DWORD flags = 0;
  DWORD ckid = 0;

  LRESULT Begin(const BITMAPINFOHEADER& input) {
    in = input;
    if (CompressGetFormat(&in, &out) != ICERR_OK) return ICERR_BADFORMAT;
    coded.assign(static_cast<std::size_t>(CompressGetSize(&in, &out)), 0);
    return CompressBegin(codec, &in, &out);
  }

  // Codes one picture; lpPrev is the previous picture unless told otherwise.
  LRESULT Frame(const std::vector<std::uint8_t>& picture, DWORD request = 0,
                const void* prev = reinterpret_cast<const void*>(1)) {
    ICCOMPRESS c{};
    c.dwFlags = request;
    c.lpbiOutput = &out;
    c.lpOutput = coded.data();
    c.lpbiInput = &in;
    c.lpInput = const_cast<std::uint8_t*>(picture.data());
    c.lpckid = &ckid;
    c.lpdwFlags = &flags;
    if (prev == reinterpret_cast<const void*>(1)) {
      c.lpPrev = previous.empty() ? nullptr : previous.data();
    } else {
      c.lpPrev = const_cast<void*>(prev);
    }
    const LRESULT r = Compress(codec, &c);
    previous = picture;
    return r;
  }

  std::vector<std::uint8_t> Coded() const {
    return std::vector<std::uint8_t>(coded.begin(), coded.begin() + out.biSizeImage);
  }
};

// A minimal player: decodes frames in order into a picture of the output header's size.
struct Player {
  CodecInstance codec;
  BITMAPINFOHEADER in{};
  BITMAPINFOHEADER out{};
  std::vector<std::uint8_t> picture;

  LRESULT Begin(const BITMAPINFOHEADER& compressed, int bits) {
    in = compressed;
    out = compressed;
    out.biBitCount = static_cast<WORD>(bits);
    out.biCompression = bits == 16 ? kFourccYuy2 : BI_RGB;
    const std::size_t w = static_cast<std::size_t>(in.biWidth);
    const std::size_t h = static_cast<std::size_t>(in.biHeight);
    picture.assign(bits == 16   ? w * h * 2
                   : bits == 24 ? Rgb24Stride(in.biWidth) * h
                                : w * h * 4,
                   0);
    out.biSizeImage = static_cast<DWORD>(picture.size());  // not the compressed header's size
    return DecompressBegin(codec, &in, &out);
  }

  LRESULT Frame(const std::vector<std::uint8_t>& data, bool key) {
    in.biSizeImage = static_cast<DWORD>(data.size());
    ICDECOMPRESS d{};
    d.dwFlags = key ? 0 : ICDECOMPRESS_NOTKEYFRAME;
    d.lpbiInput = &in;
    d.lpInput = const_cast<std::uint8_t*>(data.data());
    d.lpbiOutput = &out;
    d.lpOutput = picture.data();
    return Decompress(codec, &d);
  }
};
