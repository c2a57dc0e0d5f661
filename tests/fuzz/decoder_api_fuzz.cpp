// SPDX-License-Identifier: BSD-2-Clause
// The library's decoder on any frames: any bytes, any key flag, any output format, stride and
// row order, a sequence of frames per session. Every call answers OK or an error value, never
// writes outside the output picture's rows (the padding and the bytes after the buffer stay as
// they were), refuses exactly the frames too short for the picture, and says a frame is complete
// only when its data can hold one.
#include <cstring>
#include <vector>

#include "codec/frame_decoder.h"
#include "ovidrax/ovidrax.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr std::uint8_t kGuardByte = 0xa5;
constexpr std::size_t kGuard = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  // Small pictures, any of them: sizes the codec refuses too.
  const auto width = static_cast<std::int32_t>(input.U8() % 66) - 1;
  const auto height = static_cast<std::int32_t>(input.U8() % 66) - 1;
  const int threads = input.Bit() ? 2 : 1;
  ovidrax_decoder* decoder = nullptr;
  const int created = ovidrax_decoder_create(width, height, threads, &decoder);
  const bool codable = width > 0 && height > 0 && width % 2 == 0 && width * height >= 4;
  FUZZ_CHECK((created == OVIDRAX_OK) == codable);
  if (created != OVIDRAX_OK) {
    FUZZ_CHECK(decoder == nullptr);
    return 0;
  }
  const std::uint32_t n =
      static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 2;
  while (!input.Empty()) {
    const std::uint8_t how = input.U8();
    const int format = 1 + how % 5;  // 5: no such format
    const bool bottom_up = (how & 8) != 0;
    const bool key = (how & 16) != 0;
    const std::size_t padding = (how >> 5) % 4 == 3 ? 0 : (how >> 5) * 3;
    const std::size_t pixel = format == OVIDRAX_RGB24 ? 3 : format == OVIDRAX_RGB32 ? 4 : 2;
    const std::size_t row = static_cast<std::size_t>(width) * pixel;
    const std::size_t stride = row + padding;
    // Sometimes a buffer a byte short of the picture.
    const std::size_t whole = stride * static_cast<std::size_t>(height - 1) + row;
    const bool short_buffer = input.U8() == 0;
    const std::size_t picture_size = whole - (short_buffer ? 1 : 0);
    std::vector<std::uint8_t> out(picture_size + kGuard, kGuardByte);
    const ovidrax_picture picture{out.data(), picture_size, padding == 0 ? 0 : stride, format,
                                  bottom_up ? 1 : 0};
    const std::size_t length = input.U16() % (n * 3 + 64);
    // The frame in an allocation of exactly its size.
    const std::string_view bytes = input.Bytes(length);
    const std::vector<std::uint8_t> frame(bytes.begin(), bytes.end());
    int state = -1;
    const int result = ovidrax_decode(decoder, frame.empty() ? nullptr : frame.data(), frame.size(),
                                      key ? 1 : 0, &picture, &state);
    for (std::size_t i = picture_size; i < out.size(); ++i) FUZZ_CHECK(out[i] == kGuardByte);
    if (format == 5) FUZZ_CHECK(result == OVIDRAX_ERROR_PIXEL_FORMAT);
    if (result != OVIDRAX_OK) {
      FUZZ_CHECK(result < 0 && state == -1);
      for (const std::uint8_t b : out) FUZZ_CHECK(b == kGuardByte);
      continue;
    }
    FUZZ_CHECK(format != 5 && !short_buffer);
    FUZZ_CHECK(frame.empty() || frame.size() >= SmallestCompleteCodedSize(n));
    FUZZ_CHECK(state >= OVIDRAX_FRAME_COMPLETE && state <= OVIDRAX_FRAME_LEFT_OVER);
    // Row padding is never written.
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
      for (std::size_t i = y * stride + row; i < (y + 1) * stride && i < picture_size; ++i)
        FUZZ_CHECK(out[i] == kGuardByte);
  }
  ovidrax_decoder_destroy(decoder);
  return 0;
}
