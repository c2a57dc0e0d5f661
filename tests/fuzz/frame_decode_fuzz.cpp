// SPDX-License-Identifier: BSD-2-Clause
// DecodeFrame on any bytes and any frame length: it never reads outside the data nor writes
// outside the frame, calls a frame complete only when the data can hold one, and whatever it
// delivers codes and decodes back to itself; the data ends with its codes exactly when it is that
// coding.
#include <cstring>
#include <vector>

#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xa5;

bool GuardIntact(const std::vector<std::uint8_t>& buffer, std::size_t from) {
  for (std::size_t i = from; i < buffer.size(); ++i)
    if (buffer[i] != kGuardByte) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  // Any length, valid or not; mostly small ones, which decode fast (size adds no new paths).
  const std::uint16_t pick = input.U16();
  const std::uint32_t n =
      (pick >> 12) == 0xf ? (std::uint32_t{pick} & 0xfff) * 16 + (pick & 3) : pick % 4100;
  // The compressed data in an allocation of exactly its size.
  const std::vector<std::uint8_t> compressed(input.data, input.data + input.size);
  std::vector<std::uint8_t> picture(n + kGuard, kGuardByte);
  std::uint64_t code_bits = 0;
  const DecodeStatus status = DecodeFrame(compressed.empty() ? nullptr : compressed.data(),
                                          compressed.size(), picture.data(), n, &code_bits);
  FUZZ_CHECK(GuardIntact(picture, n));
  const bool valid_length = n >= 8 && n % 4 == 0 && compressed.size() >= 4;
  if (status == DecodeStatus::kBadLength) {
    FUZZ_CHECK(!valid_length);
    FUZZ_CHECK(GuardIntact(picture, 0));
    return 0;
  }
  FUZZ_CHECK(valid_length);
  if (status == DecodeStatus::kComplete)
    FUZZ_CHECK(compressed.size() >= SmallestCompleteCodedSize(n));

  // What was delivered is a picture like any other: it codes and decodes back exactly.
  std::vector<std::uint8_t> recoded(static_cast<std::size_t>(WorstCaseCodedSize(n)));
  const std::uint32_t coded_size = EncodeFrame(picture.data(), recoded.data(), n, recoded.size());
  FUZZ_CHECK(coded_size != 0 && coded_size <= recoded.size());
  recoded.resize(coded_size);
  std::vector<std::uint8_t> again(n);
  FUZZ_CHECK(DecodeFrame(recoded.data(), recoded.size(), again.data(), n) ==
             DecodeStatus::kComplete);
  FUZZ_CHECK(std::memcmp(again.data(), picture.data(), n) == 0);
  // The data ends with its codes just when it is the coding of the picture it decodes to.
  const bool recodes_to_data = status == DecodeStatus::kComplete && recoded == compressed;
  FUZZ_CHECK(CodesEndWithData(compressed.data(), compressed.size(), code_bits) == recodes_to_data);
  return 0;
}
