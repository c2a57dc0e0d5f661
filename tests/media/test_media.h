// SPDX-License-Identifier: BSD-2-Clause
// Real pictures for tests, benchmarks and the demo: the photographs in media/, decoded to the
// platform's bitmap layout and turned into YUY2 frames of natural content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 24-bit picture as the platform stores it: bottom-up rows of B, G, R pixels, each row padded
// to Rgb24Stride(width) bytes. An empty picture has width and height 0.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bgr;
};

// The JPEG media/<name>, decoded once per process and kept; empty when it cannot be read.
const Picture& MediaPicture(const std::string& name);

// The width x height window whose top-left corner is (x, y), counted from the picture's top-left
// corner. Empty when the window does not lie inside the picture.
Picture CropPicture(const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height);

// The YUY2 frame (top-down, width * height * 2 bytes) of a picture of even width, through
// Rgb24ToYuy2. Empty for an empty picture.
std::vector<std::uint8_t> PictureToYuy2(const Picture& picture);

// A width x height YUY2 frame cut from media/<name> at (x, y); empty when it does not fit.
std::vector<std::uint8_t> MediaYuy2Frame(const std::string& name, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height);
// As MediaYuy2Frame for the window at the centre of the picture.
std::vector<std::uint8_t> CentreYuy2Frame(const std::string& name, std::int32_t width,
                                          std::int32_t height);
