// SPDX-License-Identifier: BSD-2-Clause
// Clips for the element's tests, coded through the codec host with inter-frame coding (as the
// tool codes them) and written into AVI files as the tool writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Clip {
  std::int32_t width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> sources;  // the pictures given to the codec
  std::vector<std::vector<std::uint8_t>> coded;
  std::vector<bool> keyframe;
  BITMAPINFOHEADER format{};
};

// The pictures (YUY2, or RGB24 bitmaps) coded with inter-frame coding: key frames 0, 64, ...
Clip CodeWithHost(std::int32_t width, std::int32_t height, bool rgb24,
                  std::vector<std::vector<std::uint8_t>> pictures);

// The file as our tool writes it, at rate frames a second, with the source description that
// records where the key frames are (every 64th frame) and the video properties given.
std::string WriteClipAvi(const Clip& clip, const std::string& path, std::uint32_t rate,
                         const std::vector<std::uint8_t>& video_properties = {});
