// SPDX-License-Identifier: BSD-2-Clause
#include "tests/codec/test_frames.h"

#include <algorithm>
#include <random>

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Every luma residual 139 and every chroma residual 128: every code of the longest length.
std::vector<std::uint8_t> LongestCodes(std::size_t n) {
  std::vector<std::uint8_t> s(n);
  for (std::size_t i = 0; i < 4 && i < n; ++i) s[i] = static_cast<std::uint8_t>(17 * i + 3);
  for (std::size_t i = 4; i < n; ++i) {
    s[i] = (i % 2 == 0) ? static_cast<std::uint8_t>(s[i - 2] + 139)
                        : static_cast<std::uint8_t>(s[i - 4] + 128);
  }
  return s;
}

// A smooth YUY2 gradient: luma ramps along each row, chroma drifts slowly.
std::vector<std::uint8_t> Gradient(int width, int height) {
  std::vector<std::uint8_t> s(static_cast<std::size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      std::uint8_t* p = &s[(static_cast<std::size_t>(y) * width + x) * 2];
      p[0] = static_cast<std::uint8_t>(16 + (x * 219) / width);
      p[1] = static_cast<std::uint8_t>(64 + y / 4);
      p[2] = static_cast<std::uint8_t>(16 + ((x + 1) * 219) / width);
      p[3] = static_cast<std::uint8_t>(192 - y / 4);
    }
  }
  return s;
}

// Runs of noise (long codes) between runs of a repeated pixel pair (the shortest codes), of
// lengths that do not divide the coder's blocks: the fast paths for short and long codes
// take turns at every bit position.
std::vector<std::uint8_t> NoiseAndFlatRuns(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> s = RandomBytes(n, seed);
  std::size_t i = 4;
  bool noise = false;
  while (i < n) {
    const std::size_t run = 4 * (1 + random() % 300);
    for (std::size_t end = std::min(n, i + run); i < end; ++i) {
      if (!noise) s[i] = s[i - 4];
    }
    noise = !noise;
  }
  return s;
}

// Every residual small (-2..2, the shortest codes) or, with the given odds, random: short
// groups, groups of short pairs, single long codes and runs of them mixed at every bit.
std::vector<std::uint8_t> SmallAndLargeResiduals(std::size_t n, unsigned seed,
                                                 unsigned large_in_16) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> s = RandomBytes(n, seed);
  for (std::size_t i = 4; i < n; ++i) {
    const std::size_t before = i % 2 == 0 ? 2 : 4;
    const unsigned draw = random();
    const int residual = draw % 16 < large_in_16 ? static_cast<int>(draw >> 8)
                                                 : static_cast<int>((draw >> 8) % 5) - 2;
    s[i] = static_cast<std::uint8_t>(s[i - before] + residual);
  }
  return s;
}
