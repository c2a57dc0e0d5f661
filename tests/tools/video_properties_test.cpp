// SPDX-License-Identifier: BSD-2-Clause
// The "vprp" payload: the refresh rate (the rounded frame rate times the fields of a frame) for
// any rate a stream may have, and the frame's aspect ratio.
#include "formats/avi/video_properties.h"

#include <gtest/gtest.h>

#include "formats/io/byte_order.h"

namespace {

struct RefreshCase {
  std::uint32_t rate, scale;
  const char* y4m_fields;
  std::uint32_t refresh;
};

TEST(VideoProperties, RefreshRateIsTheRoundedFieldRateForAnyRate) {
  for (const RefreshCase& c : {RefreshCase{30000, 1001, "", 30}, RefreshCase{30000, 1001, "It", 60},
                               RefreshCase{25, 1, "Ib", 50}, RefreshCase{1, 3, "", 0},
                               RefreshCase{0xffffffffu, 2, "", 0x80000000u},
                               RefreshCase{0xffffffffu, 1, "It", 0xffffffffu}}) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale) + " " + c.y4m_fields);
    const std::vector<std::uint8_t> payload =
        BuildVideoProperties(VideoPropertiesFromY4m(64, 48, c.rate, c.scale, c.y4m_fields));
    ASSERT_GE(payload.size(), 36u);
    EXPECT_EQ(GetU32(&payload[8]), c.refresh);
  }
}

TEST(VideoProperties, AspectIsTheFramesReducedRatio) {
  const std::vector<std::uint8_t> square =
      BuildVideoProperties(PlainVideoProperties(64, 48, 25, 1));
  EXPECT_EQ(GetU32(&square[20]), (4u << 16) | 3u);
  // Pixels 10:11 wide: 640 x 10 : 480 x 11 = 40:33.
  const std::vector<std::uint8_t> wide =
      BuildVideoProperties(VideoPropertiesFromY4m(640, 480, 25, 1, "A10:11"));
  EXPECT_EQ(GetU32(&wide[20]), (40u << 16) | 33u);
}

}  // namespace

// What the writer puts in the payload reads back: aspect, interlacing and field order. A payload
// too short for its fields is no payload.
TEST(VideoProperties, ReadBackAsWritten) {
  struct Case {
    const char* y4m_fields;
    std::uint32_t aspect_x, aspect_y;
    bool interlaced, bottom_first;
  };
  for (const Case& c : {Case{"It A16:15", 4, 3, true, false}, Case{"Ib A64:45", 16, 9, true, true},
                        Case{"Ip", 5, 4, false, false}, Case{"", 5, 4, false, false}}) {
    SCOPED_TRACE(c.y4m_fields);
    VideoProperties back;
    ASSERT_TRUE(ParseVideoProperties(
        BuildVideoProperties(VideoPropertiesFromY4m(720, 576, 25, 1, c.y4m_fields)), &back));
    EXPECT_EQ(back.width, 720u);
    EXPECT_EQ(back.height, 576u);
    EXPECT_EQ(back.aspect_x, c.aspect_x);
    EXPECT_EQ(back.aspect_y, c.aspect_y);
    EXPECT_EQ(back.interlaced, c.interlaced);
    EXPECT_EQ(back.bottom_field_first, c.bottom_first);
  }
  VideoProperties none;
  EXPECT_FALSE(ParseVideoProperties(std::vector<std::uint8_t>(35), &none));
}
