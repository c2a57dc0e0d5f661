// SPDX-License-Identifier: BSD-2-Clause
// Shared fixtures for the driver tests: a private profile folder, format headers and pictures.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/format_class.h"
#include "driver/fourcc.h"
#include "platform/platform.h"
#include "support/host_flags.h"
#include "support/log.h"
#include "support/settings.h"

// Every test gets an empty profile folder of its own and a fresh module state.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ovidrax-driver-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    ResetHostFlagsForTesting();
    ResetLogForTesting();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ResetHostFlagsForTesting();
    ResetLogForTesting();
  }
  std::string folder_;
};

inline BITMAPINFOHEADER Header(std::uint32_t compression, int bits, std::int32_t width = 64,
                               std::int32_t height = 48) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = compression;
  return h;
}

inline BITMAPINFOHEADER Yuy2Header(std::int32_t w = 64, std::int32_t h = 48) {
  return Header(kFourccYuy2, 16, w, h);
}
inline BITMAPINFOHEADER UyvyHeader(std::int32_t w = 64, std::int32_t h = 48) {
  return Header(kFourccUyvy, 16, w, h);
}
inline BITMAPINFOHEADER Rgb24Header(std::int32_t w = 64, std::int32_t h = 48) {
  return Header(BI_RGB, 24, w, h);
}
inline BITMAPINFOHEADER Rgb32Header(std::int32_t w = 64, std::int32_t h = 48) {
  return Header(BI_RGB, 32, w, h);
}
inline BITMAPINFOHEADER OvrxHeader(int bits, std::int32_t w = 64, std::int32_t h = 48) {
  return Header(kFourccOvrx, bits, w, h);
}

// A header of each format class (an MJPG one for the formats the codec does not know).
inline BITMAPINFOHEADER HeaderOfClass(FormatClass c, std::int32_t w = 64, std::int32_t h = 48) {
  switch (c) {
    case FormatClass::Yuy2:
      return Yuy2Header(w, h);
    case FormatClass::Uyvy:
      return UyvyHeader(w, h);
    case FormatClass::Rgb24:
      return Rgb24Header(w, h);
    case FormatClass::Rgb32:
      return Rgb32Header(w, h);
    case FormatClass::CompressedYuy2:
      return OvrxHeader(16, w, h);
    case FormatClass::CompressedRgb24:
      return OvrxHeader(24, w, h);
    case FormatClass::CompressedRgb32:
      return OvrxHeader(32, w, h);
    default:
      return Header(Fourcc("MJPG"), 24, w, h);
  }
}

// A picture that moves with t: a diagonal gradient sliding by t pixels, with a little noise.
inline std::vector<std::uint8_t> MovingPicture(std::size_t bytes, int t, std::uint32_t seed = 7) {
  std::vector<std::uint8_t> p(bytes);
  std::mt19937 random(seed + static_cast<std::uint32_t>(t));
  for (std::size_t i = 0; i < bytes; ++i) {
    p[i] = static_cast<std::uint8_t>((i / 3 + static_cast<std::size_t>(t) * 5) % 200 + 20 +
                                     (random() % 4));
  }
  return p;
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> p(bytes);
  std::mt19937 random(seed);
  for (auto& b : p) b = static_cast<std::uint8_t>(random());
  return p;
}
