// The compressed stream's format header, which the codec needs to decompress and the AVI
// demuxer does not pass on (its caps hold the four-character code alone): read from the AVI file
// the stream comes from, or, where the caps give the picture size, the header the codec itself
// proposes for a YUY2 source of that size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StreamFormat {
  std::vector<std::uint8_t> header;  // a BITMAPINFOHEADER, 40 bytes or more
  std::uint32_t rate = 0;            // frames per second = rate / scale; 0 when unknown
  std::uint32_t scale = 0;
};

// The first video stream of the AVI file at path; false with the reason unless it is coded
// with OVRX.
bool ReadStreamFormat(const std::string& path, StreamFormat* format, std::string* error);

// The stream of width x height YUY2 pictures as the codec describes it.
bool ProposeStreamFormat(std::uint32_t width, std::uint32_t height, StreamFormat* format,
                         std::string* error);
