// SPDX-License-Identifier: BSD-2-Clause
// EncodeFrameParallel against EncodeFrame on frames from 64 KiB up, on pools of 2 to 4 threads
// with scratch kept across sizes: at the worst-case capacity, at every capacity within 8 bytes
// of the frame's size and at one the input picks, both write the same bytes or both refuse, and
// neither writes past its capacity.
#include <cstring>
#include <vector>

#include "codec/frame_encoder.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/parallel_frames.h"

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0x5a;

void CheckCapacity(const std::vector<std::uint8_t>& picture, std::uint64_t capacity,
                   const ParallelCoder& coder) {
  const auto n = static_cast<std::uint32_t>(picture.size());
  std::vector<std::uint8_t> serial(static_cast<std::size_t>(capacity) + kGuard, kGuardByte);
  std::vector<std::uint8_t> parallel(serial.size(), kGuardByte);
  const std::uint32_t want = EncodeFrame(picture.data(), serial.data(), n, capacity);
  const std::uint32_t got =
      EncodeFrameParallel(picture.data(), parallel.data(), n, capacity, coder.pool, coder.scratch);
  FUZZ_CHECK(got == want);
  for (std::size_t i = static_cast<std::size_t>(capacity); i < serial.size(); ++i)
    FUZZ_CHECK(serial[i] == kGuardByte && parallel[i] == kGuardByte);
  FUZZ_CHECK(std::memcmp(serial.data(), parallel.data(), got) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  const ParallelCoder coder = ParallelCoderFor(input.U8());
  // Up to 192 KiB: each input codes its picture some twenty times on both coders.
  const std::uint32_t n = ParallelFrameSize(input.U16(), 3u << 16);
  const std::uint32_t picked = input.U32();
  const std::uint8_t step = input.U8();
  std::vector<std::uint8_t> picture;
  SpinPicture(input.Bytes(input.size), step, &picture, n);

  const std::uint64_t worst = WorstCaseCodedSize(n);
  std::vector<std::uint8_t> full(static_cast<std::size_t>(worst));
  const std::uint32_t coded = EncodeFrame(picture.data(), full.data(), n, worst);
  FUZZ_CHECK(coded != 0);
  CheckCapacity(picture, worst, coder);
  for (std::uint64_t capacity = coded - 8; capacity <= coded + 8 && capacity <= worst; ++capacity)
    CheckCapacity(picture, capacity, coder);
  CheckCapacity(picture, picked % (worst + 1), coder);
  return 0;
}
