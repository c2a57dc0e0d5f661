// SPDX-License-Identifier: BSD-2-Clause
// DecodeFrameParallel against DecodeFrame on frames from 64 KiB up, on pools of 2 to 4 threads
// with scratch kept across sizes: any code bits, and coded frames damaged (bits flipped, cut,
// spliced, overwritten with a run of one code). Both give the same status and the same picture
// byte for byte, and neither writes past the picture.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/parallel_frames.h"

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xa5;

bool GuardIntact(const std::vector<std::uint8_t>& picture, std::size_t from) {
  for (std::size_t i = from; i < picture.size(); ++i)
    if (picture[i] != kGuardByte) return false;
  return true;
}

enum class Damage : std::uint8_t { kFlip, kCut, kSplice, kRun };

struct Mutation {
  Damage damage;
  std::uint32_t at;
  std::uint32_t length;
  std::uint32_t from;
  std::uint8_t value;
};

void Apply(const Mutation& m, std::vector<std::uint8_t>* frame) {
  if (frame->size() <= 4) return;
  const std::size_t size = frame->size();
  const std::size_t at = 4 + m.at % (size - 4);
  const std::size_t length = std::min<std::size_t>(m.length, size - at);
  switch (m.damage) {
    case Damage::kFlip:
      (*frame)[at] ^= static_cast<std::uint8_t>(1u << (m.value % 8));
      break;
    case Damage::kCut:
      frame->resize(at);
      break;
    case Damage::kSplice: {
      const std::size_t from = 4 + m.from % (size - 4);
      const std::size_t count = std::min(length, size - from);
      std::memmove(frame->data() + at, frame->data() + from, count);
      break;
    }
    case Damage::kRun:
      // A run of one byte is a run of one code pattern: 0x00 and 0xff are the extremes.
      std::memset(frame->data() + at, m.value, length);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  const std::uint8_t mode = input.U8();
  const ParallelCoder coder = ParallelCoderFor(input.U8());
  const std::uint32_t n = ParallelFrameSize(input.U16());

  std::vector<std::uint8_t> compressed;
  if ((mode & 1) == 0) {
    // Any code bits: the input's bytes over and over, for a length from 8 KiB to about 2n.
    const std::size_t length = 4 + 8192 + input.U32() % (2 * std::size_t{n});
    const std::uint8_t step = input.U8();
    std::vector<std::uint8_t> bytes;
    SpinPicture(input.Bytes(input.size), step, &bytes, static_cast<std::uint32_t>(length));
    compressed.assign(bytes.begin(), bytes.end());
  } else {
    // A coded frame, then damage.
    const unsigned count = input.U8() % 4;
    Mutation mutations[3];
    for (unsigned i = 0; i < count && i < 3; ++i) {
      mutations[i] = {static_cast<Damage>(input.U8() % 4), input.U32(), input.U16(), input.U32(),
                      input.U8()};
    }
    const std::uint8_t step = input.U8();
    std::vector<std::uint8_t> picture;
    SpinPicture(input.Bytes(input.size), step, &picture, n);
    compressed.resize(static_cast<std::size_t>(WorstCaseCodedSize(n)));
    compressed.resize(EncodeFrame(picture.data(), compressed.data(), n, compressed.size()));
    FUZZ_CHECK(!compressed.empty());
    for (unsigned i = 0; i < count && i < 3; ++i) Apply(mutations[i], &compressed);
  }

  std::vector<std::uint8_t> serial(n + kGuard, kGuardByte);
  std::vector<std::uint8_t> parallel(n + kGuard, kGuardByte);
  const DecodeStatus want = DecodeFrame(compressed.data(), compressed.size(), serial.data(), n);
  const DecodeStatus got = DecodeFrameParallel(compressed.data(), compressed.size(),
                                               parallel.data(), n, coder.pool, coder.scratch);
  FUZZ_CHECK(got == want);
  FUZZ_CHECK(GuardIntact(serial, n) && GuardIntact(parallel, n));
  FUZZ_CHECK(std::memcmp(serial.data(), parallel.data(), n) == 0);
  return 0;
}
