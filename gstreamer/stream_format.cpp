/*
 * Both functions write to the caller's StreamFormat only after their last check has passed, so a
 * failed call leaves it as it was.
 */
#include "gstreamer/stream_format.h"

#include <cstdio>
#include <cstring>

#include "formats/avi/avi_reader.h"
#include "formats/io/byte_order.h"
#include "host/codec_host.h"

bool ReadStreamFormat(const std::string& path, StreamFormat* format, std::string* error) {
  AviFile file;
  std::FILE* input = OpenAvi(path, file, error);
  if (input == nullptr) return false;
  std::fclose(input);
  BITMAPINFOHEADER header{};
  if (file.video.format.size() < sizeof header) {
    *error = path + ": the video stream has no bitmap header";
    return false;
  }
  std::memcpy(&header, file.video.format.data(), sizeof header);
  if (header.biCompression != Fourcc("OVRX")) {
    *error = path + ": the first video stream is not coded with OVRX";
    return false;
  }
  // The whole format block is kept, not just the 40 bytes checked above, so data after the bitmap
  // header still reaches the codec.
  format->header = file.video.format;
  format->rate = file.video.rate;
  format->scale = file.video.scale;
  return true;
}

bool ProposeStreamFormat(std::uint32_t width, std::uint32_t height, StreamFormat* format,
                         std::string* error) {
  BITMAPINFOHEADER compressed{};
  if (!NegotiateCompressedFormat(PictureHeader(width, height, false), &compressed, error))
    return false;
  format->header.resize(sizeof compressed);
  std::memcpy(format->header.data(), &compressed, sizeof compressed);
  // A proposed header has no timing; writing 0 also clears a rate left from an earlier use of the
  // same StreamFormat.
  format->rate = 0;
  format->scale = 0;
  return true;
}
