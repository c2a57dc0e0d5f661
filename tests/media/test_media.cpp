// SPDX-License-Identifier: BSD-2-Clause
// Decoding with libturbojpeg straight into the bottom-up, row-padded BGR layout.
#include "tests/media/test_media.h"

#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "codec/colour_conversion.h"

namespace {

// Turns a named JPEG into BGR pixels and from there into YUY2 frames. MediaPicture reads and
// decodes a file on the first request for its name and keeps the result; CropPicture copies a
// window out of it and PictureToYuy2 converts that window. MediaYuy2Frame chains the three, and
// CentreYuy2Frame works out the corner first. Failure travels down the chain as empty data: an
// unreadable file gives no bytes, no bytes give a 0 x 0 picture, and that gives an empty frame.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  unsigned char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return bytes;
}

Picture DecodeJpeg(const std::vector<unsigned char>& jpeg) {
  Picture picture;
  if (jpeg.empty()) return picture;
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) return picture;
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width,
                          &height, &subsampling, &colourspace) == 0 &&
      width > 0 && height > 0) {
    const std::uint32_t stride = Rgb24Stride(width);
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(stride) * height);
    if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), bgr.data(),
                      width, static_cast<int>(stride), height, TJPF_BGR,
                      TJFLAG_BOTTOMUP | TJFLAG_ACCURATEDCT) == 0) {
      // Set only after both header and pixels have decoded, so a failure at either step leaves a 0
      // x 0 picture and not a size without pixels.
      picture.width = width;
      picture.height = height;
      picture.bgr = std::move(bgr);
    }
  }
  tjDestroy(handle);
  return picture;
}

}  // namespace

const Picture& MediaPicture(const std::string& name) {
  // A map does not move its nodes, so references handed out earlier stay valid as names are added.
  // A failed decode is kept too: that name stays empty for the rest of the process.
  static std::map<std::string, Picture> cache;
  auto found = cache.find(name);
  if (found == cache.end()) {
    found = cache.emplace(name, DecodeJpeg(ReadFile(std::string(OVIDRAX_MEDIA_DIR) + "/" + name)))
                .first;
  }
  return found->second;
}

Picture CropPicture(const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height) {
  Picture window;
  // Subtracting x from the picture's width, once x is known not to be negative, avoids the
  // overflow that x + width could bring. At x = 90 in a picture 100 wide, a width of 20 exceeds
  // the remaining 10 and is refused.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || width > picture.width - x ||
      height > picture.height - y) {
    return window;
  }
  window.width = width;
  window.height = height;
  const std::uint32_t source_stride = Rgb24Stride(picture.width);
  const std::uint32_t stride = Rgb24Stride(width);
  // The copy below fills width * 3 bytes of each row; the zeros give the padding after them a
  // fixed value.
  window.bgr.assign(static_cast<std::size_t>(stride) * height, 0);
  // Bottom-up: the window's top row y is picture row height - 1 - y in memory order.
  for (std::int32_t row = 0; row < height; ++row) {
    // For a picture 10 high and a window of 4 rows at y = 2, row 0 goes from memory row 7 to 3,
    // and row 3 from 4 to 0.
    const std::size_t source_row = static_cast<std::size_t>(picture.height - 1 - (y + row));
    const std::size_t target_row = static_cast<std::size_t>(height - 1 - row);
    std::memcpy(window.bgr.data() + target_row * stride,
                picture.bgr.data() + source_row * source_stride + static_cast<std::size_t>(x) * 3,
                static_cast<std::size_t>(width) * 3);
  }
  return window;
}

std::vector<std::uint8_t> PictureToYuy2(const Picture& picture) {
  std::vector<std::uint8_t> yuy2;
  if (picture.width <= 0 || picture.height <= 0) return yuy2;
  yuy2.resize(static_cast<std::size_t>(picture.width) * picture.height * 2);
  Rgb24ToYuy2(picture.bgr.data(), yuy2.data(), picture.width, picture.height);
  return yuy2;
}

std::vector<std::uint8_t> MediaYuy2Frame(const std::string& name, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height) {
  return PictureToYuy2(CropPicture(MediaPicture(name), x, y, width, height));
}

std::vector<std::uint8_t> CentreYuy2Frame(const std::string& name, std::int32_t width,
                                          std::int32_t height) {
  const Picture& picture = MediaPicture(name);
  // The left offset is rounded down to an even number, because two neighbouring YUY2 pixels share
  // their colour samples: 646 - 640 gives 6, then 3, then 2. A window larger than the picture is
  // left for CropPicture to refuse.
  return MediaYuy2Frame(name, (picture.width - width) / 2 / 2 * 2, (picture.height - height) / 2,
                        width, height);
}
