// SPDX-License-Identifier: BSD-2-Clause
#include "driver/format_class.h"

#include <gtest/gtest.h>

#include "driver/fourcc.h"
#include "driver_test_support.h"

TEST(ClassifyFormat, ByCompressionAndBitCount) {
  struct Case {
    std::uint32_t compression;
    int bits;
    FormatClass expected;
  };
  // YUY2 keeps its class at 12 bits, while RGB and OVRX are split by bit count and fall to
  // OtherFormat at a depth they do not list.
  const Case cases[] = {
      {kFourccYuy2, 16, FormatClass::Yuy2},
      {kFourccYuy2, 12, FormatClass::Yuy2},
      {kFourccVyuy, 16, FormatClass::Yuy2},
      {kFourccUyvy, 16, FormatClass::Uyvy},
      {BI_RGB, 24, FormatClass::Rgb24},
      {kFourccDib, 24, FormatClass::Rgb24},
      {BI_RGB, 32, FormatClass::Rgb32},
      {kFourccDib, 32, FormatClass::Rgb32},
      {BI_RGB, 16, FormatClass::OtherFormat},
      {kFourccOvrx, 16, FormatClass::CompressedYuy2},
      {kFourccOvrx, 24, FormatClass::CompressedRgb24},
      {kFourccOvrx, 32, FormatClass::CompressedRgb32},
      {kFourccOvrx, 8, FormatClass::OtherFormat},
      {3, 32, FormatClass::OtherFormat},
      {Fourcc("MJPG"), 24, FormatClass::OtherFormat},
  };
  for (const Case& c : cases) {
    const BITMAPINFOHEADER h = Header(c.compression, c.bits);
    // std::hex stays in force for the bit count too, so a failure at 24 bits prints 18.
    EXPECT_EQ(ClassifyFormat(&h), c.expected) << std::hex << c.compression << " " << c.bits;
  }
  EXPECT_EQ(ClassifyFormat(nullptr), FormatClass::OtherFormat);
}

TEST(ClassifyFormat, IgnoresSizeFields) {
  // An odd width, a negative height and false sizes must not change the class; judging them is not
  // the classifier's task.
  BITMAPINFOHEADER h = Yuy2Header(63, -5);
  h.biSize = 0;
  h.biSizeImage = 12345;
  EXPECT_EQ(ClassifyFormat(&h), FormatClass::Yuy2);
}

TEST(DescribeFormat, Texts) {
  struct Case {
    std::uint32_t compression;
    int bits;
    const char* text;
  };
  // A code prints as four characters or else as hex without leading zeros. One byte outside ASCII,
  // as in 0x80595559, turns the whole code to hex, and so does the trailing space (0x20) of the
  // DIB code.
  const Case cases[] = {
      {3, 32, "3, bits = 32"},
      {BI_RGB, 24, "0, bits = 24"},
      {kFourccDib, 24, "20424944, bits = 24"},
      {kFourccYuy2, 16, "YUY2, bits = 16"},
      {kFourccOvrx, 24, "OVRX, bits = 24"},
      {0xFFFFFFFFu, 65535, "ffffffff, bits = 65535"},
      {0x80595559u, 16, "80595559, bits = 16"},
  };
  for (const Case& c : cases) {
    const BITMAPINFOHEADER h = Header(c.compression, c.bits);
    // The longest text here, "ffffffff, bits = 65535", needs 23 bytes with its terminator.
    char text[kFormatDescriptionSize];
    EXPECT_STREQ(DescribeFormat(text, &h), c.text);
  }
  char text[kFormatDescriptionSize];
  EXPECT_STREQ(DescribeFormat(text, nullptr), "(null)");
}
