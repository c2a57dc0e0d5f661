// SPDX-License-Identifier: BSD-2-Clause
// The YUV4MPEG2 reader on any stream: a header it takes formats back to a line that parses to
// the same header, and the frames it reads go to YUY2 and back unchanged.
#include <cstdio>
#include <string>
#include <vector>

#include "formats/pictures/picture_layout.h"
#include "formats/pictures/y4m.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Frames larger than this are not read (the tool asks the codec about the size first).
constexpr std::uint64_t kLargestFrame = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> copy(data, data + size);
  std::FILE* in = fmemopen(copy.data(), copy.size(), "rb");
  if (in == nullptr) return 0;
  Y4mHeader header;
  std::string error;
  if (!ReadY4mHeader(in, &header, &error)) {
    FUZZ_CHECK(!error.empty());
    std::fclose(in);
    return 0;
  }
  FUZZ_CHECK(header.width > 0 && header.height > 0 && header.width % 2 == 0);
  std::string line = FormatY4mHeader(header);
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  line.pop_back();
  Y4mHeader again;
  FUZZ_CHECK(ParseY4mHeader(line, &again, &error));
  FUZZ_CHECK(again.width == header.width && again.height == header.height &&
             again.rate_num == header.rate_num && again.rate_den == header.rate_den &&
             again.chroma == header.chroma && again.fields == header.fields);

  const std::uint64_t planar_size = PlanarSize(header.chroma, header.width, header.height);
  if (planar_size > kLargestFrame) {
    std::fclose(in);
    return 0;
  }
  std::vector<std::uint8_t> planar(static_cast<std::size_t>(planar_size));
  std::vector<std::uint8_t> yuy2(std::size_t{header.width} * header.height * 2);
  std::vector<std::uint8_t> back(planar.size());
  for (std::uint64_t frame = 0; frame < 4; ++frame) {
    const ReadStatus status = ReadY4mFrame(in, header, planar.data(), frame, &error);
    if (status != ReadStatus::kFrame) {
      FUZZ_CHECK(status == ReadStatus::kEnd || !error.empty());
      break;
    }
    PlanarToYuy2(planar.data(), header.chroma, header.width, header.height, yuy2.data());
    Yuy2ToPlanar(yuy2.data(), header.chroma, header.width, header.height, back.data());
    FUZZ_CHECK(back == planar);
  }
  std::fclose(in);
  return 0;
}
