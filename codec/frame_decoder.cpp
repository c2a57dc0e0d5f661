// SPDX-License-Identifier: BSD-2-Clause
// The frame decoder: steps of the code reader, each byte rebuilt from its
// predictor as it is decoded.
#include "codec/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/code_reader.h"

namespace {

// Decodes the groups at offsets begin, begin + 4, ... below end of the destination.
template <bool Checked, bool kValuesInLoop>
void DecodeGroups(std::uint8_t* destination, std::size_t begin, std::size_t end, BitReader& state,
                  const CodeWords& words) {
  GroupValues values{destination[begin - 2], destination[begin - 3], destination[begin - 1]};
  DecodeGroupValues<Checked, kValuesInLoop>(destination + begin, (end - begin) / 4, state, words,
                                            values);
}

template <bool kValuesInLoop>
void DecodeGroupsToEndAs(std::uint8_t* destination, std::size_t begin, std::size_t n,
                         BitReader& reader, const CodeWords& words) {
  // Unchecked groups: every bit their refills can reach lies in the whole words.
  const std::uint64_t whole_bits = static_cast<std::uint64_t>(words.whole) * 32;
  std::size_t j = begin;
  while (j < n) {
    const std::uint64_t consumed = Consumed(reader);
    const std::uint64_t safe_groups = whole_bits >= consumed + kRefillReach + kGroupBits
                                          ? (whole_bits - consumed - kRefillReach) / kGroupBits
                                          : 0;
    if (safe_groups > 0) {
      const std::size_t end =
          j + static_cast<std::size_t>(std::min<std::uint64_t>(safe_groups, (n - j) / 4)) * 4;
      DecodeGroups<false, kValuesInLoop>(destination, j, end, reader, words);
      j = end;
    } else {
      DecodeGroups<true, kValuesInLoop>(destination, j, n, reader, words);
      j = n;
    }
  }
}

}  // namespace

CodeWords CodeWordsOf(const std::uint8_t* compressed, std::size_t compressed_size) {
  CodeWords words{compressed + 4, (compressed_size - 4) / 4, 0};
  const std::size_t tail_bytes = (compressed_size - 4) % 4;
  for (std::size_t b = 0; b < tail_bytes; ++b) {
    words.partial |= static_cast<std::uint32_t>(words.data[words.whole * 4 + b]) << (8 * b);
  }
  return words;
}

void DecodeGroupsToEnd(std::uint8_t* destination, std::size_t begin, std::size_t n,
                       BitReader& reader, const CodeWords& words) {
  DecodeGroupsToEndAs<!kWideRegisters>(destination, begin, n, reader, words);
}

void DecodeGroupsToEndValuesInLoop(std::uint8_t* destination, std::size_t begin, std::size_t n,
                                   BitReader& reader, const CodeWords& words) {
  DecodeGroupsToEndAs<true>(destination, begin, n, reader, words);
}

DecodeStatus DecodeFrame(const std::uint8_t* compressed, std::size_t compressed_size,
                         std::uint8_t* destination, std::uint32_t n, std::uint64_t* code_bits) {
  if (n < 8 || n % 4 != 0 || compressed_size < 4) return DecodeStatus::kBadLength;
  std::memcpy(destination, compressed, 4);
  const CodeWords words = CodeWordsOf(compressed, compressed_size);
  // A first refill, so that the first step entry is read from stream bits as well.
  BitReader reader{{}, 0, 0};
  Refill<true>(reader, words);
  DecodeGroupsToEnd(destination, 4, n, reader, words);
  if (code_bits != nullptr) *code_bits = Consumed(reader);
  return Consumed(reader) <= static_cast<std::uint64_t>(words.whole) * 32
             ? DecodeStatus::kComplete
             : DecodeStatus::kOutOfBits;
}

bool CodesEndWithData(const std::uint8_t* compressed, std::size_t compressed_size,
                      std::uint64_t code_bits) {
  const std::uint64_t words = (code_bits + 31) / 32;
  if (compressed_size < 4 || compressed_size != 4 + 4 * words) return false;
  const std::uint32_t unused = static_cast<std::uint32_t>(words * 32 - code_bits);
  if (unused == 0) return true;
  const std::uint8_t* last = compressed + compressed_size - 4;
  const std::uint32_t word =
      static_cast<std::uint32_t>(last[0]) | static_cast<std::uint32_t>(last[1]) << 8 |
      static_cast<std::uint32_t>(last[2]) << 16 | static_cast<std::uint32_t>(last[3]) << 24;
  // The codes fill a word from its top bit down; the encoder leaves the bits below them zero.
  return (word & ((1u << unused) - 1)) == 0;
}
