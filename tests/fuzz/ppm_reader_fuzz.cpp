// SPDX-License-Identifier: BSD-2-Clause
// The PPM reader on any stream: the images it takes are written back by WritePpm to a stream
// that reads as the same images.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/io/file_io.h"
#include "formats/pictures/ppm.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// In bytes of RGB, not pixels: 4194304, so 1182x1182 (4191372 bytes) is still read. It keeps a
// tiny input whose header claims a huge picture from forcing a huge allocation.
constexpr std::uint64_t kLargestImage = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // fmemopen takes a non-const buffer, while the input belongs to the caller.
  std::vector<std::uint8_t> copy(data, data + size);
  std::FILE* in = fmemopen(copy.data(), copy.size(), "rb");
  if (in == nullptr) return 0;
  // One stream may hold several images back to back, so each round goes on where the last one
  // stopped reading.
  for (int image = 0; image < 4; ++image) {
    std::uint32_t width = 0, height = 0;
    std::string error;
    const PpmStatus status = ReadPpmHeader(in, &width, &height, &error);
    if (status != PpmStatus::kImage) {
      FUZZ_CHECK(status == PpmStatus::kEnd || !error.empty());
      break;
    }
    // Widened before multiplying: in 32 bits 65536x65536 would wrap to 0 and pass the limit below.
    const std::uint64_t bytes = std::uint64_t{width} * height * 3;
    if (bytes > kLargestImage) break;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(bytes));
    if (ReadFully(in, rgb.data(), rgb.size()) != rgb.size()) break;

    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(WritePpm(out, rgb.data(), width, height));
    // Closing flushes the stream and settles written and written_size. Both are read only after
    // this, and the buffer stays ours to free.
    std::fclose(out);
    std::FILE* back = fmemopen(written, written_size, "rb");
    std::uint32_t w2 = 0, h2 = 0;
    FUZZ_CHECK(back != nullptr && ReadPpmHeader(back, &w2, &h2, &error) == PpmStatus::kImage);
    FUZZ_CHECK(w2 == width && h2 == height);
    std::vector<std::uint8_t> again(rgb.size());
    FUZZ_CHECK(ReadFully(back, again.data(), again.size()) == again.size() && again == rgb);
    std::fclose(back);
    std::free(written);
  }
  std::fclose(in);
  return 0;
}
