// SPDX-License-Identifier: BSD-2-Clause
#include "gstreamer/stream_format.h"

#include <cstdio>
#include <numeric>

#include "codec/key_frame_interval.h"
#include "formats/avi/avi_reader.h"
#include "formats/avi/video_properties.h"
#include "formats/io/byte_order.h"
#include "formats/pictures/source_description.h"

// Opens the AVI file just long enough to parse its headers, then fills a StreamFormat from the
// first video stream's bitmap header, its rate and scale, and its optional video properties. The
// result is built in a local and copied out last, so a failure leaves *format untouched.
bool ReadStreamFormat(const std::string& path, StreamFormat* format, std::string* error) {
  AviFile file;
  std::FILE* input = OpenAvi(path, file, error);
  if (input == nullptr) return false;
  std::fclose(input);
  const std::vector<std::uint8_t>& header = file.video.format;
  // 40 bytes is a whole BITMAPINFOHEADER, which covers the reads at offsets 4, 8 and 16 below.
  if (header.size() < 40) {
    *error = path + ": the video stream has no bitmap header";
    return false;
  }
  if (GetU32(&header[16]) != kFourccOvrx) {
    *error = path + ": the first video stream is not coded with OVRX";
    return false;
  }
  StreamFormat f;
  f.width = static_cast<std::int32_t>(GetU32(&header[4]));
  f.height = static_cast<std::int32_t>(GetU32(&header[8]));
  f.rate = file.video.rate;
  f.scale = file.video.scale;
  VideoProperties p;
  if (ParseVideoProperties(file.video.video_properties, &p)) {
    f.interlaced = p.interlaced;
    f.bottom_field_first = p.bottom_field_first;
    // The frame's aspect over its size in pixels: (aspect_x * height) : (aspect_y * width).
    const std::uint64_t x = std::uint64_t{p.aspect_x} * static_cast<std::uint32_t>(f.height);
    const std::uint64_t y = std::uint64_t{p.aspect_y} * static_cast<std::uint32_t>(f.width);
    if (x != 0 && y != 0 && f.width > 0 && f.height > 0) {
      // A 4:3 frame of 720x576 gives 2304:2160; the divisor 144 reduces it to 16:15.
      const std::uint64_t g = std::gcd(x, y);
      // Both terms must fit a signed 32-bit int; otherwise the aspect stays 0, meaning unknown.
      if (x / g <= 0x7fffffff && y / g <= 0x7fffffff) {
        f.pixel_aspect_x = static_cast<std::uint32_t>(x / g);
        f.pixel_aspect_y = static_cast<std::uint32_t>(y / g);
      }
    }
  }
  if (file.index_source == AviIndexSource::kScan) {
    const std::string keys = DecodeSourceDescription(file.video.source_description).keys;
    if (keys == "all") f.key_frame_spacing = 1;
    if (keys == "64") f.key_frame_spacing = kKeyFrameInterval;
  }
  *format = f;
  return true;
}
