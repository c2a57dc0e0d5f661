// SPDX-License-Identifier: BSD-2-Clause
// EncodeFrame and DecodeFrame on any picture: the frame decodes back exactly, and at every
// capacity below the worst case the coder either writes exactly the frame it writes with room
// to spare, or refuses, never touching the guard bytes past its capacity.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0x5a;
// Pictures up to this many bytes are coded at every capacity below their worst case; larger
// ones at the capacities around their coded size and a few the input picks.
constexpr std::uint32_t kEveryCapacityUpTo = 512;

void CheckCapacity(const std::uint8_t* picture, std::uint32_t n, std::uint64_t capacity,
                   const std::vector<std::uint8_t>& full) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(capacity) + kGuard, kGuardByte);
  const std::uint32_t size = EncodeFrame(picture, out.data(), n, capacity);
  for (std::size_t i = static_cast<std::size_t>(capacity); i < out.size(); ++i)
    FUZZ_CHECK(out[i] == kGuardByte);
  if (full.size() <= capacity) {
    FUZZ_CHECK(size == full.size());
    FUZZ_CHECK(std::memcmp(out.data(), full.data(), size) == 0);
  } else {
    FUZZ_CHECK(size == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  const std::uint8_t picks = input.U8();
  const std::uint32_t n =
      static_cast<std::uint32_t>(std::min<std::size_t>(input.size, 1 << 16)) & ~3u;
  if (n < 8) return 0;
  const std::vector<std::uint8_t> picture(input.data, input.data + n);
  const std::uint64_t worst = WorstCaseCodedSize(n);

  std::vector<std::uint8_t> full(static_cast<std::size_t>(worst) + kGuard, kGuardByte);
  const std::uint32_t coded = EncodeFrame(picture.data(), full.data(), n, worst);
  FUZZ_CHECK(coded >= SmallestCompleteCodedSize(n) && coded <= worst && coded % 4 == 0);
  for (std::size_t i = static_cast<std::size_t>(worst); i < full.size(); ++i)
    FUZZ_CHECK(full[i] == kGuardByte);
  full.resize(coded);

  std::vector<std::uint8_t> decoded(n);
  FUZZ_CHECK(DecodeFrame(full.data(), full.size(), decoded.data(), n) == DecodeStatus::kComplete);
  FUZZ_CHECK(decoded == picture);
  // Cut short, the frame still decodes to a whole picture but is never called complete.
  std::vector<std::uint8_t> cut(full.begin(), full.end() - 4);
  if (cut.size() >= 4 && coded > SmallestCompleteCodedSize(n))
    FUZZ_CHECK(DecodeFrame(cut.data(), cut.size(), decoded.data(), n) != DecodeStatus::kComplete);

  if (n <= kEveryCapacityUpTo) {
    for (std::uint64_t capacity = 0; capacity < worst; ++capacity)
      CheckCapacity(picture.data(), n, capacity, full);
  } else {
    for (std::uint64_t capacity :
         {std::uint64_t{0}, std::uint64_t{4}, std::uint64_t{coded} - 1, std::uint64_t{coded},
          std::uint64_t{coded} + 1, worst - 1, std::uint64_t{coded} * picks / 256})
      CheckCapacity(picture.data(), n, capacity, full);
  }
  return 0;
}
