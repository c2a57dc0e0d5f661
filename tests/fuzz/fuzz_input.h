// SPDX-License-Identifier: BSD-2-Clause
// What every fuzz target shares: a reader that takes numbers and byte runs off the front of the
// fuzzer's input (zeros once it is used up), and the check that stops the run on a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A broken expectation is a finding: the fuzzer saves the input that led to it.
#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: finding: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;

  bool Empty() const { return size == 0; }
  std::uint8_t U8() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16() | (std::uint32_t{U16()} << 16)); }
  bool Bit() { return (U8() & 1) != 0; }
  // Up to max bytes, as many as are left.
  std::string_view Bytes(std::size_t max) {
    const std::size_t n = max < size ? max : size;
    const std::string_view run(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return run;
  }
  // The bytes up to the next separator (which is consumed), or all that is left.
  std::string_view Field(char separator) {
    std::size_t n = 0;
    while (n < size && data[n] != static_cast<std::uint8_t>(separator)) ++n;
    const std::string_view field(reinterpret_cast<const char*>(data), n);
    const std::size_t used = n < size ? n + 1 : n;
    data += used;
    size -= used;
    return field;
  }
};
