// SPDX-License-Identifier: BSD-2-Clause
// What the element needs to know of an OVRX stream and the AVI demuxer does not pass on (its caps
// hold the four-character code alone): the picture size from the stream's bitmap header, the
// frame rate from its stream header, and from the OpenDML video properties header ("vprp", which
// our writer fills) the pixel aspect ratio, interlacing and field order, and from our own "ovsd"
// chunk where the key frames are. Read once from the AVI file the stream comes from.
#pragma once

#include <cstdint>
#include <string>

struct StreamFormat {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t rate = 0;  // frames per second = rate / scale; 0 when unknown
  std::uint32_t scale = 0;
  std::uint32_t pixel_aspect_x = 0;  // 0 when unknown
  std::uint32_t pixel_aspect_y = 0;
  bool interlaced = false;
  bool bottom_field_first = false;
  // Where the file's index is lost, the AVI demuxer marks every frame a key frame; the key frames
  // are then where our encoder recorded them: every key_frame_spacing-th frame, counted from 0
  // (1: every frame). 0: the demuxer's marks hold (a sound index, or nothing recorded).
  std::uint32_t key_frame_spacing = 0;
};

// The first video stream of the AVI file at path (any file name the system takes); false with
// the reason when it cannot be read or is not coded with OVRX.
bool ReadStreamFormat(const std::string& path, StreamFormat* format, std::string* error);
