// SPDX-License-Identifier: BSD-2-Clause
// The frame decoder: the exact inverse of EncodeFrame.
#pragma once

#include <cstddef>
#include <cstdint>

enum class DecodeStatus {
  kComplete,   // every byte decoded from bits inside the compressed data
  kOutOfBits,  // the data ended early: missing bits read as zeros, the whole frame still written
  kBadLength,  // n below 8 or not a multiple of 4, or fewer than 4 compressed bytes: nothing
               // written
};

// Decodes compressed_size bytes of compressed data into the n bytes of destination. Never reads
// outside the compressed data nor writes outside the n destination bytes, whatever the data.
// Any bytes form a valid code stream (both codes are complete), so damage shows only as wrong
// pixels. Bits past the data read as zeros, also the missing bytes of a trailing partial word;
// kOutOfBits says that a code took bits from outside the data's whole words. Bits after the
// last code are ignored. code_bits, when given, receives the number of code bits the frame's codes
// took (after the first four bytes), for kComplete and kOutOfBits.
DecodeStatus DecodeFrame(const std::uint8_t* compressed, std::size_t compressed_size,
                         std::uint8_t* destination, std::uint32_t n,
                         std::uint64_t* code_bits = nullptr);

// Whether the data of a frame whose codes took code_bits bits ends where its codes end, as
// EncodeFrame writes it: compressed_size is 4 + 4 * ceil(code_bits / 32) and the bits below the
// last code are zero. False when data is left over after the codes (whole words, a part of one,
// or set bits in the last word), or when the codes ran past the data.
bool CodesEndWithData(const std::uint8_t* compressed, std::size_t compressed_size,
                      std::uint64_t code_bits);

// Fewest bytes a frame of n bytes can be coded in and still decode completely: its first four
// bytes, then at least 2 bits for every further byte (no code is shorter). Stored data shorter
// than this cannot be a complete frame of that size.
constexpr std::uint64_t SmallestCompleteCodedSize(std::uint64_t n) {
  return n < 4 ? n : 4 + (n - 4) / 4;
}
