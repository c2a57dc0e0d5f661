// SPDX-License-Identifier: BSD-2-Clause
// The OpenDML video properties header ("vprp" in the stream header list): the frame's aspect
// ratio and whether it holds one picture or two interlaced fields, for other programs that show
// the clip. Our decoder goes by the source description instead (source_description.h), which
// keeps the YUV4MPEG2 fields exactly; this header carries what the AVI itself can say of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VideoProperties {
  std::uint32_t width = 0, height = 0;
  std::uint32_t rate = 25, scale = 1;  // frames per second = rate / scale
  // The picture's aspect ratio (display width : height), reduced; 0:0 before it is known.
  std::uint32_t aspect_x = 0, aspect_y = 0;
  bool interlaced = false;
  bool bottom_field_first = false;
};

// From the YUV4MPEG2 fields kept in a source description ("It A10:11 C420mpeg2"): pixel aspect
// "A" (absent or "A0:0": square pixels) and interlacing "It"/"Ib", top or bottom field first
// (others: one picture).
VideoProperties VideoPropertiesFromY4m(std::uint32_t width, std::uint32_t height,
                                       std::uint32_t rate, std::uint32_t scale,
                                       const std::string& y4m_fields);
// Square pixels, one picture.
VideoProperties PlainVideoProperties(std::uint32_t width, std::uint32_t height, std::uint32_t rate,
                                     std::uint32_t scale);

// The payload of the "vprp" chunk: 9 fields, then one field description per field (two for an
// interlaced frame, each of half the height, the first in time first, its first line its parity).
std::vector<std::uint8_t> BuildVideoProperties(const VideoProperties& properties);

// What a "vprp" payload says (any writer's): the size, the frame aspect ratio (0:0 when it gives
// none), and interlacing with the field order from the first field's first line. The rate is
// left as it was. False when the payload is too short for its fields.
bool ParseVideoProperties(const std::vector<std::uint8_t>& payload, VideoProperties* properties);
