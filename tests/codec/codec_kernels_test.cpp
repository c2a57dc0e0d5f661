// SPDX-License-Identifier: BSD-2-Clause
// Every kernel of every level this CPU has against its scalar twin: random inputs of every width
// from 1 to 64 and a few long ones, rows at odd addresses, inputs that end exactly at the end of
// their allocation (so a read past it shows under AddressSanitizer) and outputs followed by guard
// bytes (so a write past them shows in any build).
#include "codec/codec_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// n random bytes in an allocation of exactly offset + n bytes, starting at offset.
struct Input {
  std::unique_ptr<std::uint8_t[]> block;
  const std::uint8_t* data;
};

Input RandomInput(std::mt19937& random, std::size_t n, std::size_t offset) {
  Input in{std::make_unique<std::uint8_t[]>(offset + n), nullptr};
  for (std::size_t i = 0; i < offset + n; ++i) in.block[i] = static_cast<std::uint8_t>(random());
  in.data = in.block.get() + offset;
  return in;
}

// An output of n bytes at offset, guard bytes before and after.
struct Output {
  std::vector<std::uint8_t> block;
  std::size_t offset;
  std::uint8_t* data() { return block.data() + offset; }
};

Output GuardedOutput(std::size_t n, std::size_t offset) {
  return {std::vector<std::uint8_t>(offset + n + kGuard, kGuardByte), offset};
}

// The scalar and the vector output agree and neither wrote outside its n bytes.
void ExpectSameOutput(const Output& expected, const Output& actual, std::size_t n,
                      const std::string& what) {
  for (std::size_t i = 0; i < actual.offset; ++i) {
    ASSERT_EQ(actual.block[i], kGuardByte) << what << ": wrote before the output";
  }
  for (std::size_t i = 0; i < kGuard; ++i) {
    ASSERT_EQ(actual.block[actual.offset + n + i], kGuardByte)
        << what << ": wrote past the output, byte " << n + i;
  }
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(actual.block[actual.offset + i], expected.block[expected.offset + i])
        << what << ": byte " << i << " of " << n << " differs";
  }
}

std::vector<CpuLevel> VectorLevels() {
  std::vector<CpuLevel> levels;
  for (int i = 1; i < kCpuLevelCount; ++i) {
    if (KernelsAt(static_cast<CpuLevel>(i)) != nullptr) levels.push_back(static_cast<CpuLevel>(i));
  }
  return levels;
}

std::vector<std::int32_t> Widths() {
  std::vector<std::int32_t> widths;
  for (std::int32_t w = 1; w <= 64; ++w) widths.push_back(w);
  for (std::int32_t w : {65, 66, 79, 127, 128, 130, 254, 722, 1920, 1921}) widths.push_back(w);
  return widths;
}

using RowKernel = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);

struct RowCase {
  const char* name;
  RowKernel CodecKernels::*kernel;
  std::size_t in_pixel;   // input bytes per pixel
  std::size_t out_pixel;  // output bytes per pixel
};

constexpr RowCase kRowCases[] = {
    {"rgb24_row_to_yuy2", &CodecKernels::rgb24_row_to_yuy2, 3, 2},
    {"rgb32_row_to_yuy2", &CodecKernels::rgb32_row_to_yuy2, 4, 2},
    {"yuy2_row_to_rgb24", &CodecKernels::yuy2_row_to_rgb24, 2, 3},
    {"yuy2_row_to_rgb32", &CodecKernels::yuy2_row_to_rgb32, 2, 4},
};

// The level whose kernels run: the one whose table the conversions call through Kernels().
int RunningLevel() {
  for (int i = 0; i < kCpuLevelCount; ++i) {
    if (KernelsAt(static_cast<CpuLevel>(i)) == &Kernels()) return i;
  }
  return 100;
}

// In a fresh process (the environment is read once per process), what OVIDRAX_CPU names is
// what runs: a level the CPU has, that level; a level above the CPU's or a name that is no
// level, the best the CPU has; unset, the best the CPU has.
TEST(CodecKernelsTest, TheLevelOvidraxCpuNamesIsTheLevelWhoseKernelsRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_NE(KernelsAt(CpuLevel::kScalar), nullptr);
#if defined(__x86_64__)
  // SSE2 is part of every 64-bit x86 CPU.
  ASSERT_NE(KernelsAt(CpuLevel::kSse2), nullptr);
#endif
  const char* const inherited = std::getenv("OVIDRAX_CPU");
  const std::string kept = inherited != nullptr ? inherited : "";
  struct Case {
    const char* value;  // nullptr: unset
    int level;          // the level it names, -1 for none
  };
  const Case cases[] = {{"scalar", 0}, {"sse2", 1},  {"avx2", 2}, {"avx512", 3}, {nullptr, -1},
                        {"", -1},      {"AVX2", -1}, {"avx", -1}, {"sse2 ", -1}, {"fast", -1}};
  const int best = static_cast<int>(DetectedCpuLevel());
  for (const Case& c : cases) {
    const int expected =
        c.level >= 0 && KernelsAt(static_cast<CpuLevel>(c.level)) != nullptr ? c.level : best;
    SCOPED_TRACE(c.value != nullptr ? std::string("\"") + c.value + "\"" : "unset");
    if (c.value != nullptr) {
      setenv("OVIDRAX_CPU", c.value, 1);
    } else {
      unsetenv("OVIDRAX_CPU");
    }
    EXPECT_EXIT(std::_Exit(RunningLevel()), testing::ExitedWithCode(expected), "");
  }
  if (inherited != nullptr) {
    setenv("OVIDRAX_CPU", kept.c_str(), 1);
  } else {
    unsetenv("OVIDRAX_CPU");
  }
}

// The suites that ctest runs again at each lower level (OVIDRAX_CPU, tests/CMakeLists.txt) run
// those levels' kernels: a misspelt level there would test the best level once more.
TEST(CodecKernelsTest, ThisRunUsesTheLevelItsEnvironmentNames) {
  const char* forced = std::getenv("OVIDRAX_CPU");
  if (forced == nullptr || *forced == '\0')
    GTEST_SKIP() << "OVIDRAX_CPU not set: the best level runs";
  bool named = false;
  for (int i = 0; i < kCpuLevelCount; ++i) {
    if (std::string(forced) != CpuLevelName(static_cast<CpuLevel>(i))) continue;
    named = true;
    if (KernelsAt(static_cast<CpuLevel>(i)) != nullptr) {
      EXPECT_EQ(RunningLevel(), i) << forced;
    }
  }
  EXPECT_TRUE(named) << "OVIDRAX_CPU=" << forced << " names no level";
}

TEST(CodecKernelsTest, RowConversionsMatchTheScalarRowsAtEveryWidth) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  std::mt19937 random(7);
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (const RowCase& c : kRowCases) {
      for (std::int32_t width : Widths()) {
        for (std::size_t offset : {0, 1, 3}) {
          const std::size_t in_n = static_cast<std::size_t>(width) * c.in_pixel;
          const std::size_t out_n = static_cast<std::size_t>(width) * c.out_pixel;
          const Input in = RandomInput(random, in_n, offset);
          Output expected = GuardedOutput(out_n, offset);
          Output actual = GuardedOutput(out_n, offset);
          (scalar.*c.kernel)(in.data, expected.data(), width);
          (vector.*c.kernel)(in.data, actual.data(), width);
          ExpectSameOutput(expected, actual, out_n,
                           std::string(CpuLevelName(level)) + " " + c.name + " width " +
                               std::to_string(width) + " offset " + std::to_string(offset));
        }
      }
    }
  }
}

// Inputs of the colours at the ends of the ranges, where the saturation and the largest
// intermediate values are: rows of only 0 and 255 bytes.
TEST(CodecKernelsTest, RowConversionsMatchTheScalarRowsOnExtremeBytes) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  std::mt19937 random(11);
  constexpr std::int32_t kWidth = 200;
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (const RowCase& c : kRowCases) {
      for (int round = 0; round < 20; ++round) {
        const std::size_t in_n = static_cast<std::size_t>(kWidth) * c.in_pixel;
        const std::size_t out_n = static_cast<std::size_t>(kWidth) * c.out_pixel;
        Input in = RandomInput(random, in_n, 0);
        for (std::size_t i = 0; i < in_n; ++i) in.block[i] = (in.block[i] & 1) ? 255 : 0;
        Output expected = GuardedOutput(out_n, 0);
        Output actual = GuardedOutput(out_n, 0);
        (scalar.*c.kernel)(in.data, expected.data(), kWidth);
        (vector.*c.kernel)(in.data, actual.data(), kWidth);
        ExpectSameOutput(expected, actual, out_n,
                         std::string(CpuLevelName(level)) + " " + c.name + " extreme bytes");
      }
    }
  }
}

// Every luma against every chroma pair, so the YUY2-to-RGB arithmetic is checked on its whole
// input range: one row per luma value, its pairs walking through the chroma values.
TEST(CodecKernelsTest, Yuy2ToRgbMatchesTheScalarRowsOnEveryByteValue) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  constexpr std::int32_t kWidth = 2 * 256;
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (int v_step = 0; v_step < 256; v_step += 15) {
      for (int y = 0; y < 256; ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 2);
        for (int p = 0; p < kWidth / 2; ++p) {
          row[4 * p] = static_cast<std::uint8_t>(y);
          row[4 * p + 1] = static_cast<std::uint8_t>(p);
          row[4 * p + 2] = static_cast<std::uint8_t>(255 - y);
          row[4 * p + 3] = static_cast<std::uint8_t>(p * 7 + v_step);
        }
        for (RowKernel CodecKernels::*kernel :
             {&CodecKernels::yuy2_row_to_rgb24, &CodecKernels::yuy2_row_to_rgb32}) {
          const std::size_t out_n = static_cast<std::size_t>(kWidth) * 4;
          Output expected = GuardedOutput(out_n, 0);
          Output actual = GuardedOutput(out_n, 0);
          (scalar.*kernel)(row.data(), expected.data(), kWidth);
          (vector.*kernel)(row.data(), actual.data(), kWidth);
          ExpectSameOutput(
              expected, actual, out_n,
              std::string(CpuLevelName(level)) + " yuy2 to rgb, luma " + std::to_string(y));
        }
      }
    }
  }
}

// Every pair of grey levels (so every luma sum from the lowest, 32, up), and the same pairs with
// the second pixel tinted: the RGB-to-YUY2 chroma, which works from the pair's luma sum, checked
// on its whole range of sums.
TEST(CodecKernelsTest, RgbToYuy2MatchesTheScalarRowsOnEveryPairOfLevels) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  constexpr std::int32_t kWidth = 2 * 256;
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (bool tinted : {false, true}) {
      for (int first = 0; first < 256; ++first) {
        std::vector<std::uint8_t> rgb32(static_cast<std::size_t>(kWidth) * 4);
        std::vector<std::uint8_t> rgb24(static_cast<std::size_t>(kWidth) * 3);
        for (int p = 0; p < kWidth / 2; ++p) {
          const int second[3] = {p, tinted ? 255 - p : p, tinted ? first : p};
          for (int c = 0; c < 3; ++c) {
            rgb32[8 * p + c] = rgb24[6 * p + c] = static_cast<std::uint8_t>(first);
            rgb32[8 * p + 4 + c] = rgb24[6 * p + 3 + c] = static_cast<std::uint8_t>(second[c]);
          }
        }
        const std::pair<RowKernel CodecKernels::*, const std::uint8_t*> rows[] = {
            {&CodecKernels::rgb32_row_to_yuy2, rgb32.data()},
            {&CodecKernels::rgb24_row_to_yuy2, rgb24.data()}};
        for (const auto& [kernel, row] : rows) {
          const std::size_t out_n = static_cast<std::size_t>(kWidth) * 2;
          Output expected = GuardedOutput(out_n, 0);
          Output actual = GuardedOutput(out_n, 0);
          (scalar.*kernel)(row, expected.data(), kWidth);
          (vector.*kernel)(row, actual.data(), kWidth);
          ExpectSameOutput(expected, actual, out_n,
                           std::string(CpuLevelName(level)) + " rgb to yuy2, first level " +
                               std::to_string(first) + (tinted ? " tinted" : ""));
        }
      }
    }
  }
}

using ByteKernel = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t);

std::vector<std::size_t> Lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t n : {255, 256, 257, 1023, 4096, 4099}) lengths.push_back(n);
  return lengths;
}

TEST(CodecKernelsTest, DeltaFramesMatchTheScalarLoopsAlsoInPlace) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  std::mt19937 random(3);
  const std::pair<const char*, ByteKernel CodecKernels::*> kernels[] = {
      {"delta_frame", &CodecKernels::delta_frame},
      {"undo_delta_frame", &CodecKernels::undo_delta_frame},
  };
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (const auto& [name, kernel] : kernels) {
      for (std::size_t n : Lengths()) {
        const Input current = RandomInput(random, n, 1);
        const Input previous = RandomInput(random, n, 0);
        Output expected = GuardedOutput(n, 3);
        Output actual = GuardedOutput(n, 3);
        (scalar.*kernel)(current.data, previous.data, expected.data(), n);
        (vector.*kernel)(current.data, previous.data, actual.data(), n);
        const std::string what =
            std::string(CpuLevelName(level)) + " " + name + " n " + std::to_string(n);
        ExpectSameOutput(expected, actual, n, what);
        // In place: the output is the current picture itself.
        Output in_place = GuardedOutput(n, 3);
        if (n > 0) std::memcpy(in_place.data(), current.data, n);
        (vector.*kernel)(in_place.data(), previous.data, in_place.data(), n);
        ExpectSameOutput(expected, in_place, n, what + " in place");
      }
    }
  }
}

TEST(CodecKernelsTest, ByteSwapMatchesTheScalarLoopAlsoInPlace) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  std::mt19937 random(5);
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (std::size_t n : Lengths()) {
      const Input in = RandomInput(random, n, 1);
      Output expected = GuardedOutput(n, 1);
      Output actual = GuardedOutput(n, 1);
      scalar.swap_byte_pairs(in.data, expected.data(), n);
      vector.swap_byte_pairs(in.data, actual.data(), n);
      const std::string what =
          std::string(CpuLevelName(level)) + " swap_byte_pairs n " + std::to_string(n);
      ExpectSameOutput(expected, actual, n, what);
      Output in_place = GuardedOutput(n, 1);
      if (n > 0) std::memcpy(in_place.data(), in.data, n);
      vector.swap_byte_pairs(in_place.data(), in_place.data(), n);
      ExpectSameOutput(expected, in_place, n, what + " in place");
    }
  }
}

// Ranges of groups: begin at the start of the frame or further on, every group count up to 64
// and a few long ones.
std::vector<std::pair<std::size_t, std::size_t>> GroupRanges() {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t begin : {4, 8, 20}) {
    for (std::size_t groups = 0; groups <= 64; ++groups)
      ranges.push_back({begin, begin + 4 * groups});
    for (std::size_t groups : {255, 256, 1000}) ranges.push_back({begin, begin + 4 * groups});
  }
  return ranges;
}

TEST(CodecKernelsTest, FrameResidualsMatchTheScalarPass) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  std::mt19937 random(13);
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (const auto& [begin, end] : GroupRanges()) {
      // The source ends at end: the pass reads nothing after it.
      const Input source = RandomInput(random, end, 0);
      Output expected = GuardedOutput(end - begin, 0);
      Output actual = GuardedOutput(end - begin, 0);
      scalar.frame_residuals(source.data, begin, end, expected.data());
      vector.frame_residuals(source.data, begin, end, actual.data());
      ExpectSameOutput(expected, actual, end - begin,
                       std::string(CpuLevelName(level)) + " frame_residuals " +
                           std::to_string(begin) + ".." + std::to_string(end));
    }
  }
}

// The running sums of runs of every even length up to 200 and a few long ones, from random
// components before the run, into another buffer and in place.
TEST(CodecKernelsTest, RebuiltResidualsMatchTheScalarSumsAlsoInPlace) {
  const CodecKernels& scalar = *KernelsAt(CpuLevel::kScalar);
  std::mt19937 random(17);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; n += 2) lengths.push_back(n);
  for (std::size_t n : {254, 256, 1022, 4096, 4098}) lengths.push_back(n);
  for (CpuLevel level : VectorLevels()) {
    const CodecKernels& vector = *KernelsAt(level);
    for (std::size_t n : lengths) {
      const Input residuals = RandomInput(random, n, 1);
      // Y, first chroma, the same Y, second chroma.
      const std::uint32_t r = static_cast<std::uint32_t>(random());
      const std::uint32_t last = (r & 0xFF00FFFFu) | (r & 0xFFu) << 16;
      Output expected = GuardedOutput(n, 2);
      Output actual = GuardedOutput(n, 2);
      scalar.rebuild_residuals(residuals.data, expected.data(), n, last);
      vector.rebuild_residuals(residuals.data, actual.data(), n, last);
      const std::string what =
          std::string(CpuLevelName(level)) + " rebuild_residuals n " + std::to_string(n);
      ExpectSameOutput(expected, actual, n, what);
      Output in_place = GuardedOutput(n, 2);
      if (n > 0) std::memcpy(in_place.data(), residuals.data, n);
      vector.rebuild_residuals(in_place.data(), in_place.data(), n, last);
      ExpectSameOutput(expected, in_place, n, what + " in place");
    }
  }
}

// The scalar sums are the prediction undone: residuals of a frame rebuilt from its first four
// bytes give the frame back.
TEST(CodecKernelsTest, RebuiltResidualsOfAFrameGiveTheFrameBack) {
  std::mt19937 random(19);
  const Input frame = RandomInput(random, 4000, 0);
  for (CpuLevel level : {CpuLevel::kScalar, DetectedCpuLevel()}) {
    const CodecKernels& k = *KernelsAt(level);
    std::vector<std::uint8_t> residuals(4000);
    k.frame_residuals(frame.data, 4, 4000, residuals.data());
    std::vector<std::uint8_t> rebuilt(frame.data, frame.data + 4);
    rebuilt.resize(4000);
    std::uint32_t last;
    std::memcpy(&last, frame.data, 4);
    last = (last & 0xFFFFFF00u) | ((last >> 16) & 0xFF);  // the later Y twice
    k.rebuild_residuals(residuals.data(), rebuilt.data() + 4, 3996, last);
    EXPECT_EQ(std::memcmp(rebuilt.data(), frame.data, 4000), 0) << CpuLevelName(level);
  }
}

}  // namespace
