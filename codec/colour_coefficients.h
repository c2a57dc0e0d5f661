// SPDX-License-Identifier: BSD-2-Clause
// The integers of the colour conversions between RGB and YUY2, in one place: ITU-R BT.601 for
// studio-range YUV (Y 16..235, U and V 16..240) in fixed point with 16 fraction bits. They are
// fixed as they stand (an RGB-sourced stream is the conversion of its pictures by them), also
// where one differs from a rounding of the standard's value: the blue-difference factor is 507,
// where 0.4957 x 1024 rounds to 508. The scalar rows (colour_rows.cpp) and every vector kernel
// (x86/) take them from here.
#pragma once

// RGB to Y: Y = (kYFromB B + kYFromG G + kYFromR R + kYBias) >> 16, the luma weights 0.114,
// 0.587 and 0.299 scaled by 219/255 (0.0979, 0.5041, 0.2568 of 65536), stored without clamping.
inline constexpr int kYFromB = 6416;
inline constexpr int kYFromG = 33039;
inline constexpr int kYFromR = 16829;
inline constexpr int kYBias = (16 << 16) + (1 << 15);  // the offset 16, and one half to round
// The pair's mean luma with its offset removed, stretched by 255/219: (Y0 + Y1 - 32) times
// 255/219 x 65536 / 2.
inline constexpr int kLumaStretch = 38155;
// U and V from the pair's mean blue and red minus that luma, taken >> 10: the differences' scales
// 224/255 / (2 (1 - 0.114)) and 224/255 / (2 (1 - 0.299)) times 1024 (507.6 and 641.6).
inline constexpr int kUFromBlueDifference = 507;
inline constexpr int kVFromRedDifference = 642;
inline constexpr int kChromaBias = (128 << 16) + (1 << 15);  // the offset 128 and one half

// YUY2 to RGB, per sample with dy = Y - 16, du = U - 128, dv = V - 128 and the rounding half:
//   B = (kRgbFromY dy + kBFromU du + half) >> 16           1.164, 2.018
//   G = (kRgbFromY dy - kGFromU du - kGFromV dv + half) >> 16   0.391, 0.813
//   R = (kRgbFromY dy + kRFromV dv + half) >> 16           1.596
inline constexpr int kRgbFromY = 76309;
inline constexpr int kBFromU = 132252;
inline constexpr int kGFromU = 25625;
inline constexpr int kGFromV = 53281;
inline constexpr int kRFromV = 104595;
inline constexpr int kRgbRounding = 1 << 15;

static_assert(kYBias == 0x108000 && kChromaBias == 0x808000);
static_assert(2 * kLumaStretch - 1 <= kRgbFromY && kRgbFromY <= 2 * kLumaStretch,
              "the stretch of a pair's sum is that of one sample, to its last bit");
