// SPDX-License-Identifier: BSD-2-Clause
#include "codec/colour_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One reference colour and what each direction must make of it. A round trip is not exact: pure
// red 0, 0, 255 comes back as 1, 0, 254, so decoded pixels are compared with back and never with
// bgr.
struct ColourRow {
  std::array<std::uint8_t, 3> bgr;
  // Both pixels of the pair have the same colour, so Y0 equals Y1. The tests take U from index 1
  // and V from index 3.
  std::array<std::uint8_t, 4> yuy2;  // Y0, U, Y1, V of a pair of two such pixels
  std::array<std::uint8_t, 3> back;  // YuvToBgr(Y, U, V)
};

// The reference colours: (B, G, R) in, the YUY2 pair out, and that pair back to B, G, R.
constexpr ColourRow kColours[] = {
    {{255, 255, 255}, {235, 128, 235, 128}, {255, 255, 255}},
    {{0, 0, 0}, {16, 128, 16, 128}, {0, 0, 0}},
    {{0, 0, 255}, {81, 91, 81, 240}, {1, 0, 254}},
    {{0, 255, 0}, {145, 54, 145, 34}, {1, 255, 0}},
    {{255, 0, 0}, {41, 240, 41, 110}, {255, 0, 0}},
    {{128, 128, 128}, {126, 128, 126, 128}, {128, 128, 128}},
    {{0, 255, 255}, {210, 16, 210, 146}, {0, 255, 255}},
    {{255, 255, 0}, {170, 165, 170, 16}, {254, 255, 1}},
};
// The modulus of ColourIndex. Some tests also pick colours by position (2 is red, 4 blue, 6
// yellow), so reordering the table changes what they check.
constexpr int kColourCount = static_cast<int>(std::size(kColours));

// Returns the three bytes by value, so that gtest can compare and print them as one array.
std::array<std::uint8_t, 3> Bgr(int y, int u, int v) {
  std::array<std::uint8_t, 3> out{};
  YuvToBgr(y, u, v, out.data());
  return out;
}

// The offset counts bytes, not pixels, and offset + 2 must lie inside the picture. The fourth byte
// of an RGB32 pixel is not part of the result and needs its own check.
std::array<std::uint8_t, 3> PixelAt(const Bytes& picture, std::size_t offset) {
  return {picture[offset], picture[offset + 1], picture[offset + 2]};
}

// A bottom-up RGB picture whose pixel pairs are reference colours: pair p of picture row r (top
// first) has colour (r * 3 + p * 5) % 8. Pixel size 3 (padded stride) or 4 (fourth byte junk).
int ColourIndex(int row, int pair) {
  // Neither 3 nor 5 is a multiple of 8, so pairs next to each other in a row or in a column differ
  // in colour, and a swapped row or pair shows. Row 1, pair 2 gives 3 + 10 = 13, which is colour
  // 5.
  return (row * 3 + pair * 5) % kColourCount;
}

Bytes PairColouredRgb(int width, int height, int pixel) {
  // RGB24 rows are padded, so width 2 has 6 pixel bytes in a stride of 8. RGB32 rows need no
  // padding.
  const std::size_t stride = pixel == 3 ? Rgb24Stride(width) : static_cast<std::size_t>(width) * 4;
  // The 0xEE fill stays in the RGB24 padding, where a conversion that took padding for pixels
  // would turn it into a wrong colour.
  Bytes rgb(stride * static_cast<std::size_t>(height), 0xEE);
  for (int r = 0; r < height; ++r) {
    // Row r counts from the top but memory starts with the bottom row: at height 5, row 0 begins
    // at 4 * stride.
    std::uint8_t* line = rgb.data() + static_cast<std::size_t>(height - 1 - r) * stride;
    for (int x = 0; x < width; ++x) {
      const auto& c = kColours[ColourIndex(r, x / 2)].bgr;
      std::uint8_t* p = line + static_cast<std::size_t>(x) * pixel;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      // The junk changes from pixel to pixel, so a conversion that let the fourth byte into its
      // result would miss the expected colours.
      if (pixel == 4) p[3] = static_cast<std::uint8_t>(0x5A + x);
    }
  }
  return rgb;
}

TEST(ClampTableTest, HoldsItsRule) {
  ASSERT_EQ(kClampTableSize, 896u);
  ASSERT_EQ(kClampOrigin, 320);
  for (std::size_t i = 0; i < kClampTableSize; ++i) {
    // Index i stands for the value i - 320, so the 896 entries cover -320 to 575: index 0 holds 0,
    // index 575 holds 255 and index 895 still holds 255.
    const int v = static_cast<int>(i) - kClampOrigin;
    const int expected = v < 0 ? 0 : (v > 255 ? 255 : v);
    ASSERT_EQ(ClampTable[i], expected) << "index " << i;
  }
}

TEST(YuvToBgrTest, SaturatesThroughTheTable) {
  // Blue and red clamp to 0 here while green stays in range at 154. The next line does the same at
  // the upper end, with green at 125.
  EXPECT_EQ(Bgr(16, 0, 0), (std::array<std::uint8_t, 3>{0, 154, 0}));
  EXPECT_EQ(Bgr(255, 255, 255), (std::array<std::uint8_t, 3>{255, 125, 255}));
  // The extreme corners reach the table's far ends (-277 and 535) without leaving it.
  EXPECT_EQ(Bgr(0, 0, 0)[0], 0);
  // With the origin at 320, -277 is index 43 and 535 is index 855, both inside 0 to 895.
  EXPECT_EQ(Bgr(255, 255, 255)[0], 255);
}

TEST(ColourConversionTest, ReferenceColoursBothDirections) {
  for (const ColourRow& c : kColours) {
    SCOPED_TRACE(testing::Message()
                 << "BGR " << int{c.bgr[0]} << "," << int{c.bgr[1]} << "," << int{c.bgr[2]});
    // Width 2, height 1: exactly one pair, padded to 8 bytes in RGB24.
    Bytes rgb24 = {c.bgr[0], c.bgr[1], c.bgr[2], c.bgr[0], c.bgr[1], c.bgr[2], 0, 0};
    // The two fourth bytes differ from each other and from 0, yet the YUY2 result must equal the
    // one from RGB24.
    Bytes rgb32 = {c.bgr[0], c.bgr[1], c.bgr[2], 0xC3, c.bgr[0], c.bgr[1], c.bgr[2], 0x3C};
    Bytes yuy2(4);
    Rgb24ToYuy2(rgb24.data(), yuy2.data(), 2, 1);
    EXPECT_EQ(yuy2, Bytes(c.yuy2.begin(), c.yuy2.end()));
    Bytes yuy2_from32(4);
    Rgb32ToYuy2(rgb32.data(), yuy2_from32.data(), 2, 1);
    EXPECT_EQ(yuy2_from32, Bytes(c.yuy2.begin(), c.yuy2.end()));

    // Checks the pixel arithmetic on its own first, so a failure here separates a wrong formula
    // from a wrong row loop below.
    EXPECT_EQ(Bgr(c.yuy2[0], c.yuy2[1], c.yuy2[3]), c.back);
    // Filled with 0xCD, so the two zeros expected at the end must have been written by the
    // conversion.
    Bytes back24(8, 0xCD);
    // The return value is the size of the RGB picture in bytes, padding included: one row of
    // stride 8.
    EXPECT_EQ(Yuy2ToRgb24(c.yuy2.data(), back24.data(), 2, 1), 8u);
    EXPECT_EQ(back24,
              (Bytes{c.back[0], c.back[1], c.back[2], c.back[0], c.back[1], c.back[2], 0, 0}));
    Bytes back32(8, 0xCD);
    EXPECT_EQ(Yuy2ToRgb32(c.yuy2.data(), back32.data(), 2, 1), 8u);
    // The fourth byte of each RGB32 pixel is written as 0, not left as it was.
    EXPECT_EQ(back32,
              (Bytes{c.back[0], c.back[1], c.back[2], 0, c.back[0], c.back[1], c.back[2], 0}));
  }
}

// An odd pixel uses its own pair's chroma. An even pixel lies between two pairs and takes the mean
// of its own and the left pair's, except the first of a row, which has no left pair.
TEST(ColourConversionTest, EvenPixelTakesTheTruncatedChromaMean) {
  const Bytes yuy2 = {81, 91, 81, 240, 41, 240, 41, 110};
  Bytes rgb(12, 0xCD);
  // Four pixels fill 12 bytes, already a multiple of 4, so no padding follows.
  EXPECT_EQ(Yuy2ToRgb24(yuy2.data(), rgb.data(), 4, 1), 12u);
  // Pixel 2 uses U = 331 / 2 = 165 and V = 350 / 2 = 175; U = 166 would give 106, 0, 104.
  EXPECT_EQ(rgb, (Bytes{1, 0, 254, 1, 0, 254, 104, 0, 104, 255, 0, 0}));
}

// These are the same eight bytes as in the test before, now read as 2x2. A converter that carried
// chroma over from the row above would give the blue row's first pixel U 165 and V 175 instead of
// 240 and 110.
TEST(ColourConversionTest, ChromaMeanNeverCrossesRows) {
  // Two rows of one pair each: the first pixel of every row takes its own pair's chroma.
  const Bytes yuy2 = {81, 91, 81, 240, 41, 240, 41, 110};
  Bytes rgb(16, 0xCD);
  EXPECT_EQ(Yuy2ToRgb32(yuy2.data(), rgb.data(), 2, 2), 16u);
  // Bottom row first in memory: the YUY2 bottom row (41, 240, 41, 110) is pure blue.
  EXPECT_EQ(rgb, (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 1, 0, 254, 0, 1, 0, 254, 0}));
}

TEST(ColourConversionTest, RowOrderFlipsBetweenRgbAndYuy2) {
  const auto& red = kColours[2];
  const auto& blue = kColours[4];
  // Height 1: the single row maps to itself.
  {
    // Width 4 makes a 12-byte row without padding, so the input is the pixels alone.
    const Bytes rgb = {red.bgr[0],  red.bgr[1],  red.bgr[2],  red.bgr[0],
                       red.bgr[1],  red.bgr[2],  blue.bgr[0], blue.bgr[1],
                       blue.bgr[2], blue.bgr[0], blue.bgr[1], blue.bgr[2]};
    Bytes yuy2(8);
    Rgb24ToYuy2(rgb.data(), yuy2.data(), 4, 1);
    EXPECT_EQ(yuy2, (Bytes{81, 91, 81, 240, 41, 240, 41, 110}));
  }
  // Height 2: the bottom-up first RGB row (red) is the YUY2 second row, both ways.
  const Bytes rgb = {
      red.bgr[0],  red.bgr[1],  red.bgr[2],  red.bgr[0],  red.bgr[1],  red.bgr[2],  0, 0,
      blue.bgr[0], blue.bgr[1], blue.bgr[2], blue.bgr[0], blue.bgr[1], blue.bgr[2], 0, 0};
  Bytes yuy2(8);
  Rgb24ToYuy2(rgb.data(), yuy2.data(), 2, 2);
  // Blue, last in RGB memory and so the top row, comes first in YUY2.
  EXPECT_EQ(yuy2, (Bytes{41, 240, 41, 110, 81, 91, 81, 240}));
  Bytes back(16, 0xCD);
  EXPECT_EQ(Yuy2ToRgb24(yuy2.data(), back.data(), 2, 2), 16u);
  // Red is first in memory again, as 1, 0, 254, and the two padding bytes of each row are 0 rather
  // than 0xCD.
  EXPECT_EQ(back, (Bytes{1, 0, 254, 1, 0, 254, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0}));
}

// Every width shape the driver can see: one pair, partial groups of 1 to 3 pairs, whole groups,
// and RGB24 rows with 0 or 2 padding bytes. Buffers are exactly the picture's size, so a read or
// write past a row in the last row in memory leaves the allocation.
constexpr int kWidths[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 22, 30, 34};

TEST(ColourConversionTest, RgbToYuy2ConvertsEveryPairOfEveryWidth) {
  for (int width : kWidths) {
    for (int height : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      // The input and the expected YUY2 both take their colours from ColourIndex, one stored
      // bottom-up and the other top-down.
      const Bytes rgb24 = PairColouredRgb(width, height, 3);
      const Bytes rgb32 = PairColouredRgb(width, height, 4);
      const std::size_t n = static_cast<std::size_t>(width) * height * 2;
      Bytes expected(n);
      for (int r = 0; r < height; ++r) {
        for (int p = 0; p < width / 2; ++p) {
          const auto& c = kColours[ColourIndex(r, p)].yuy2;
          // YUY2 rows run top-down without padding at 2 bytes a pixel: at width 6, row 1, pair 2
          // starts at byte (6 + 4) * 2 = 20.
          std::copy(c.begin(), c.end(),
                    expected.begin() + (static_cast<std::ptrdiff_t>(r) * width + 2 * p) * 2);
        }
      }
      Bytes yuy2(n, 0xCD);
      Rgb24ToYuy2(rgb24.data(), yuy2.data(), width, height);
      EXPECT_EQ(yuy2, expected);
      Bytes yuy2_from32(n, 0xCD);
      Rgb32ToYuy2(rgb32.data(), yuy2_from32.data(), width, height);
      EXPECT_EQ(yuy2_from32, expected);
    }
  }
}

TEST(ColourConversionTest, Yuy2ToRgbConvertsEveryPixelAndClearsPadding) {
  for (int width : kWidths) {
    for (int height : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      // Each pair a reference colour; neighbouring pairs differ, so the chroma mean matters.
      Bytes yuy2(static_cast<std::size_t>(width) * height * 2);
      for (int r = 0; r < height; ++r) {
        for (int p = 0; p < width / 2; ++p) {
          const auto& c = kColours[ColourIndex(r, p)].yuy2;
          std::copy(c.begin(), c.end(),
                    yuy2.begin() + (static_cast<std::ptrdiff_t>(r) * width + 2 * p) * 2);
        }
      }
      const std::uint32_t stride24 = Rgb24Stride(width);
      const std::uint32_t stride32 = static_cast<std::uint32_t>(width) * 4;
      Bytes rgb24(static_cast<std::size_t>(stride24) * height, 0xCD);
      Bytes rgb32(static_cast<std::size_t>(stride32) * height, 0xCD);
      // The returned size must count whole strides, so for RGB24 it includes the padding.
      EXPECT_EQ(Yuy2ToRgb24(yuy2.data(), rgb24.data(), width, height), stride24 * height);
      EXPECT_EQ(Yuy2ToRgb32(yuy2.data(), rgb32.data(), width, height), stride32 * height);

      for (int r = 0; r < height; ++r) {
        // Row r of the YUY2 picture is looked up at its flipped place in the RGB buffers.
        const std::size_t line24 = static_cast<std::size_t>(height - 1 - r) * stride24;
        const std::size_t line32 = static_cast<std::size_t>(height - 1 - r) * stride32;
        for (int x = 0; x < width; ++x) {
          const auto& own = kColours[ColourIndex(r, x / 2)].yuy2;
          // This holds for odd pixels and for the first pixel of a row; the branch below replaces
          // it for the other even pixels.
          std::array<std::uint8_t, 3> expected = Bgr(x % 2 ? own[2] : own[0], own[1], own[3]);
          if (x % 2 == 0 && x > 0) {
            const auto& left = kColours[ColourIndex(r, x / 2 - 1)].yuy2;
            // Integer division truncates the mean. Row 0, pixel 4 is red (U 91, V 240) with grey
            // (128, 128) on its left, giving U 219 / 2 = 109 and V 368 / 2 = 184.
            expected = Bgr(own[0], (own[1] + left[1]) / 2, (own[3] + left[3]) / 2);
          }
          ASSERT_EQ(PixelAt(rgb24, line24 + static_cast<std::size_t>(x) * 3), expected)
              << "row " << r << " pixel " << x;
          ASSERT_EQ(PixelAt(rgb32, line32 + static_cast<std::size_t>(x) * 4), expected)
              << "row " << r << " pixel " << x;
          // PixelAt leaves out the fourth byte, so it is checked here.
          ASSERT_EQ(rgb32[line32 + static_cast<std::size_t>(x) * 4 + 3], 0);
        }
        // At width 2 this covers bytes 6 and 7; where width * 3 already equals the stride the loop
        // does nothing.
        for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < stride24; ++pad) {
          ASSERT_EQ(rgb24[line24 + pad], 0) << "row " << r << " padding byte " << pad;
        }
      }
    }
  }
}

// In a single colour the mean of two equal chroma values is that value, so even pixels must give
// c.back just like odd ones. Row order cannot show here; other tests cover it.
TEST(ColourConversionTest, UniformPicturesComeBackUniform) {
  for (const ColourRow& c : kColours) {
    // Widths 8 and 16 have no RGB24 padding, while 6 and 10 have two bytes a row.
    for (int width : {8, 16, 6, 10}) {
      const int height = 3;
      SCOPED_TRACE(testing::Message() << width << " BGR " << int{c.bgr[0]} << "," << int{c.bgr[1]}
                                      << "," << int{c.bgr[2]});
      const std::uint32_t stride24 = Rgb24Stride(width);
      Bytes rgb(static_cast<std::size_t>(stride24) * height, 0);
      for (int r = 0; r < height; ++r) {
        for (int x = 0; x < width; ++x) {
          // Rows are filled from the start of memory; with one colour throughout, top-down or
          // bottom-up makes no difference.
          std::copy(c.bgr.begin(), c.bgr.end(), rgb.begin() + r * stride24 + x * 3);
        }
      }
      Bytes yuy2(static_cast<std::size_t>(width) * height * 2);
      Rgb24ToYuy2(rgb.data(), yuy2.data(), width, height);
      Bytes back24(rgb.size(), 0xCD);
      Yuy2ToRgb24(yuy2.data(), back24.data(), width, height);
      Bytes back32(static_cast<std::size_t>(width) * 4 * height, 0xCD);
      Yuy2ToRgb32(yuy2.data(), back32.data(), width, height);
      for (int r = 0; r < height; ++r) {
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(PixelAt(back24, r * stride24 + x * 3), c.back) << r << "," << x;
          ASSERT_EQ(PixelAt(back32, (r * width + x) * 4), c.back) << r << "," << x;
          ASSERT_EQ(back32[(r * width + x) * 4 + 3], 0);
        }
      }
    }
  }
}

TEST(ColourConversionTest, NonPositiveSizesTouchNothing) {
  struct Case {
    std::int32_t width, height;
  };
  // A negative height means no picture at all, not one stored in the opposite row order.
  for (const Case& c : {Case{4, 0}, Case{4, -2}, Case{0, 3}, Case{-4, 2}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Bytes source(64, 0x40);
    Bytes destination(64, 0xCD);
    Rgb24ToYuy2(source.data(), destination.data(), c.width, c.height);
    Rgb32ToYuy2(source.data(), destination.data(), c.width, c.height);
    EXPECT_EQ(Yuy2ToRgb24(source.data(), destination.data(), c.width, c.height), 0u);
    EXPECT_EQ(Yuy2ToRgb32(source.data(), destination.data(), c.width, c.height), 0u);
    // One check after all four calls is enough, since a byte written by any of them would stay
    // changed unless it happened to be 0xCD.
    EXPECT_EQ(destination, Bytes(64, 0xCD));
  }
}

// With an odd width the last pixel is half a pair: its two YUY2 bytes hold Y and U, with no room
// for V.
TEST(ColourConversionTest, OddWidthsStayInsideAndConvertTheLastPixel) {
  const ColourRow& c = kColours[6];
  for (int width : {1, 3, 5, 9}) {
    const int height = 2;
    SCOPED_TRACE(width);
    const std::uint32_t stride24 = Rgb24Stride(width);
    Bytes rgb(static_cast<std::size_t>(stride24) * height, 0);
    for (int r = 0; r < height; ++r) {
      for (int x = 0; x < width; ++x) {
        std::copy(c.bgr.begin(), c.bgr.end(), rgb.begin() + r * stride24 + x * 3);
      }
    }
    Bytes yuy2(static_cast<std::size_t>(width) * height * 2, 0xCD);
    Rgb24ToYuy2(rgb.data(), yuy2.data(), width, height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 2;
    for (std::size_t i = 0; i < yuy2.size(); ++i) {
      // The pattern restarts with each row. At width 3 a row has 6 bytes, Y U Y V Y U, and the
      // next row begins with Y again, which i % 4 alone would miss.
      ASSERT_EQ(yuy2[i], c.yuy2[(i % row_bytes) % 4]) << i;
    }
    Bytes back(rgb.size(), 0xCD);
    Yuy2ToRgb24(yuy2.data(), back.data(), width, height);
    for (int r = 0; r < height; ++r) {
      for (int x = 0; x < width; ++x) {
        // The lone last pixel has no V of its own: it keeps its row's last V (128 if none).
        const int v = width == 1 ? 128 : c.yuy2[3];
        // From width 3 on, the last pixel borrows the V of the pair to its left, 146, and so
        // matches c.back too. Only at width 1 does 128 take its place and change the colour.
        ASSERT_EQ(PixelAt(back, r * stride24 + x * 3),
                  x == width - 1 && width % 2 ? Bgr(c.yuy2[0], c.yuy2[1], v) : c.back)
            << r << "," << x;
      }
    }
  }
}

TEST(UyvyToYuy2Test, SwapsEveryByteOfEachHalfWord) {
  // Lengths around the eight-byte step: empty, tails of 2, 4, 6 bytes, an odd last byte.
  for (std::size_t n : {0u, 2u, 4u, 6u, 8u, 12u, 16u, 22u, 17u}) {
    SCOPED_TRACE(n);
    Bytes uyvy(n);
    // As 37 is odd, the bytes of one buffer all differ at these lengths, so a byte left in place
    // or moved to the wrong spot shows.
    for (std::size_t i = 0; i < n; ++i) uyvy[i] = static_cast<std::uint8_t>(i * 37 + 1);
    Bytes expected(n);
    // The bound is i + 1 < n because n is unsigned: n - 1 would wrap round at n = 0.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      expected[i] = uyvy[i + 1];
      expected[i + 1] = uyvy[i];
    }
    // An odd last byte has no partner and is copied unchanged.
    if (n % 2) expected[n - 1] = uyvy[n - 1];

    Bytes yuy2(n, 0xCD);
    // At n = 0 the vectors are empty and data() may be null, so the call must not touch either
    // buffer.
    UyvyToYuy2(uyvy.data(), yuy2.data(), n);
    EXPECT_EQ(yuy2, expected);
    Bytes again(n, 0xCD);
    // Swapping twice restores the input, so the same function also turns YUY2 into UYVY.
    UyvyToYuy2(yuy2.data(), again.data(), n);
    EXPECT_EQ(again, uyvy);
    Bytes in_place = uyvy;
    // Source and destination may be the same buffer, so both bytes of a pair must be read before
    // either is written.
    UyvyToYuy2(in_place.data(), in_place.data(), n);
    EXPECT_EQ(in_place, expected);
  }
  // The named layout: U Y0 V Y1 becomes Y0 U Y1 V.
  const Bytes uyvy = {'U', '0', 'V', '1'};
  Bytes yuy2(4);
  UyvyToYuy2(uyvy.data(), yuy2.data(), 4);
  EXPECT_EQ(yuy2, (Bytes{'0', 'U', '1', 'V'}));
}

}  // namespace
