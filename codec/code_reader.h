// The frame decoder's code reader, shared by the serial and the parallel decoder: a 64-bit bit
// buffer refilled without branches, a group of four short codes or a pair of them read with one
// table lookup, the tiers for longer codes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/code_tables.h"

inline std::uint32_t LoadWord(const std::uint8_t* source) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t word;
    std::memcpy(&word, source, 4);
    return word;
  } else {
    return static_cast<std::uint32_t>(source[0]) | static_cast<std::uint32_t>(source[1]) << 8 |
           static_cast<std::uint32_t>(source[2]) << 16 |
           static_cast<std::uint32_t>(source[3]) << 24;
  }
}

// Reader state. The buffer holds the next 64 stream bits, first bit in bit 63, as long as no
// more than 64 have been consumed since the last refill. `next` counts the code words loaded:
// the buffer's first `valid` bits end exactly at word `next`; the bits after them were taken
// from the words that follow, which the next refill loads again onto the same places.
struct BitReader {
  std::uint64_t buffer;
  unsigned valid;
  std::size_t next;
};

// The code words of one frame: the whole words inside the data, then a partly present word
// (its missing bytes zero) or nothing, then zeros for ever.
struct CodeWords {
  const std::uint8_t* data;  // compressed + 4
  std::size_t whole;         // whole code words
  std::uint32_t partial;     // the word after them, missing bytes as zeros
};

inline std::uint32_t WordChecked(const CodeWords& words, std::size_t k) {
  if (k < words.whole) return LoadWord(words.data + k * 4);
  return k == words.whole ? words.partial : 0;
}

// Code words next and next + 1 as one 64-bit stream piece, word next in the upper half.
template <bool Checked>
inline std::uint64_t LoadPiece(const CodeWords& words, std::size_t next) {
  if constexpr (Checked) {
    return static_cast<std::uint64_t>(WordChecked(words, next)) << 32 |
           WordChecked(words, next + 1);
  } else if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t piece;
    std::memcpy(&piece, words.data + next * 4, 8);
    return piece << 32 | piece >> 32;
  } else {
    return static_cast<std::uint64_t>(LoadWord(words.data + next * 4)) << 32 |
           LoadWord(words.data + next * 4 + 4);
  }
}

// Makes all 64 buffer bits stream bits again and loads the words the first of them reach,
// leaving 32..63 valid. valid is at most 63 here (in 0..63), so the shift is defined. Without
// a branch: the two words at next are always read.
template <bool Checked>
inline void Refill(BitReader& reader, const CodeWords& words) {
  reader.buffer |= LoadPiece<Checked>(words, reader.next) >> reader.valid;
  const unsigned taken = (63 - reader.valid) >> 5;
  reader.next += taken;
  reader.valid += taken * 32;
}

inline void Consume(BitReader& reader, unsigned length) {
  reader.buffer <<= length;
  reader.valid -= length;
}

inline std::uint8_t Consume(BitReader& reader, CodeEntry entry) {
  Consume(reader, entry.length);
  return entry.residual;
}

// Decodes one residual from a buffer whose top 32 bits are stream bits. The window is the
// buffer's top 32 bits; comparing and indexing the whole buffer gives the same answers with one
// shift less. The tier follows from the comparisons by arithmetic, without branches, which
// on long random codes would be taken at random.
constexpr std::uint64_t Wide(std::uint32_t threshold) {
  return static_cast<std::uint64_t>(threshold) << 32;
}

inline std::uint8_t DecodeLuma(BitReader& reader) {
  static_assert(kLumaTiers[0].index_bits == 9 && kLumaTiers[1].index_bits == 12 &&
                kLumaTiers[2].index_bits == 17);
  const std::uint64_t bits = reader.buffer;
  const unsigned past9 = bits < Wide(kLumaTiers[0].threshold);
  const unsigned past12 = bits < Wide(kLumaTiers[1].threshold);
  const unsigned k = 9 + 3 * past9 + 5 * past12;
  return Consume(
      reader, LumaTierBlock[512 * (past9 + past12) + static_cast<std::size_t>(bits >> (64 - k))]);
}

inline std::uint8_t DecodeChroma(BitReader& reader) {
  static_assert(kChromaTiers[0].index_bits == 9 && kChromaTiers[1].index_bits == 16 &&
                kChromaTiers[2].index_bits == 23 && kChromaTiers[3].index_bits == 26);
  const std::uint64_t bits = reader.buffer;
  const unsigned past9 = bits < Wide(kChromaTiers[0].threshold);
  const unsigned past16 = bits < Wide(kChromaTiers[1].threshold);
  const unsigned past23 = bits < Wide(kChromaTiers[2].threshold);
  const unsigned k = 9 + 7 * past9 + 7 * past16 + 3 * past23;
  return Consume(reader, ChromaTierBlock[512 * past9 + 256 * past16 + 512 * past23 +
                                         static_cast<std::size_t>(bits >> (64 - k))]);
}

struct Pair {
  std::uint8_t luma;
  std::uint8_t chroma;
};

// Fields of a group entry.
inline std::uint8_t FirstLuma(std::uint32_t entry) {
  return static_cast<std::uint8_t>(entry >> 6);
}
inline std::uint8_t Nibble(std::uint32_t entry, int at) {
  return static_cast<std::uint8_t>(((entry >> at) & 15) - 8);
}

// A luma residual and the chroma residual after it, given the group entry at the buffer's top
// bits; the buffer holds at least 17 valid bits (32 after a refill). When both codes lie in
// the entry's index it consumes at most kGroupIndexBits bits and nothing else; otherwise it
// refills between the two codes and, when RefillAfter, after them.
template <bool Checked, bool RefillAfter>
inline Pair DecodePair(BitReader& reader, const CodeWords& words, std::uint32_t entry) {
  if ((entry & 63) != 0) [[likely]] {
    Consume(reader, entry & 63);
    return {FirstLuma(entry), Nibble(entry, 14)};
  }
  Pair pair;
  pair.luma = DecodeLuma(reader);
  Refill<Checked>(reader, words);
  pair.chroma = DecodeChroma(reader);
  if constexpr (RefillAfter) Refill<Checked>(reader, words);
  return pair;
}

inline std::uint32_t GroupEntry(const BitReader& reader) {
  return LumaChromaGroups[static_cast<std::size_t>(reader.buffer >> (64 - kGroupIndexBits))];
}

// The four residuals of a group (luma, chroma, luma, chroma) from the buffer's top bits; the
// buffer holds at least 38 valid bits. One refill: it leaves at least 32 valid bits. A group
// inside the entry's index takes at most kGroupIndexBits of them; otherwise the first pair takes
// at most kGroupIndexBits or refills after itself, and the second pair takes no more than 17
// before its own refill. The next group's refill follows the last code. The entry is read
// before the refill: the bits left from the last one, at least 38, cover its index. Unchecked,
// a group takes at most 86 bits, and a refill reads less than 128 bits past the bit it is made
// at.
struct GroupResiduals {
  std::uint8_t luma0, chroma0, luma1, chroma1;
};

template <bool Checked>
inline GroupResiduals DecodeGroup(BitReader& reader, const CodeWords& words) {
  static_assert(kGroupIndexBits + kLumaMaxCodeLength <= 32);
  const std::uint32_t entry = GroupEntry(reader);
  Refill<Checked>(reader, words);
  if (const unsigned length = entry >> 26; length != 0) [[likely]] {
    Consume(reader, length);
    return {FirstLuma(entry), Nibble(entry, 14), Nibble(entry, 18), Nibble(entry, 22)};
  }
  const Pair first = DecodePair<Checked, true>(reader, words, entry);
  const Pair second = DecodePair<Checked, false>(reader, words, GroupEntry(reader));
  return {first.luma, first.chroma, second.luma, second.chroma};
}

// The running values before a group: the last Y, and the last values of the chroma component
// at the group's offset + 1 and of the one at + 3.
struct GroupValues {
  std::uint8_t y;
  std::uint8_t first;
  std::uint8_t second;
};

// Decodes `groups` groups into out[0], out[1], ... as running values (each residual added to
// the value before it of its component), the values in registers: the byte stores may alias
// anything and would otherwise reload them after each store.
template <bool Checked>
inline void DecodeGroupValues(std::uint8_t* out, std::size_t groups, BitReader& state,
                              const CodeWords& shared_words, GroupValues& values) {
  // Unchecked reads use only the data pointer, kept in a register; checked reads (the last
  // groups of a frame) go through the shared words.
  const CodeWords local{shared_words.data, 0, 0};
  const CodeWords& words = Checked ? shared_words : local;
  BitReader reader = state;
  std::uint8_t y = values.y;
  std::uint8_t first = values.first;
  std::uint8_t second = values.second;
  for (std::size_t g = 0; g < groups; ++g, out += 4) {
    const GroupResiduals group = DecodeGroup<Checked>(reader, words);
    const std::uint8_t y0 = static_cast<std::uint8_t>(y + group.luma0);
    first = static_cast<std::uint8_t>(first + group.chroma0);
    y = static_cast<std::uint8_t>(y0 + group.luma1);
    second = static_cast<std::uint8_t>(second + group.chroma1);
    out[0] = y0;
    out[1] = first;
    out[2] = y;
    out[3] = second;
  }
  state = reader;
  values = {y, first, second};
}

// Bits consumed from the first code bit: every loaded bit but the valid ones still in the
// buffer.
inline std::uint64_t Consumed(const BitReader& reader) {
  return static_cast<std::uint64_t>(reader.next) * 32 - static_cast<std::uint64_t>(reader.valid);
}

// A reader standing at bit `position` of the code words (counted from the first code bit),
// refilled, with at least 32 valid bits.
inline BitReader ReaderAt(const CodeWords& words, std::uint64_t position) {
  BitReader reader{0, 0, static_cast<std::size_t>(position / 32)};
  Refill<true>(reader, words);
  Consume(reader, static_cast<unsigned>(position % 32));
  Refill<true>(reader, words);
  return reader;
}

// The code words of compressed_size bytes of compressed data (at least 4).
CodeWords CodeWordsOf(const std::uint8_t* compressed, std::size_t compressed_size);

// Decodes the bytes at offsets begin, begin + 1, ... below n of destination (begin and n
// multiples of 4, begin at least 4) from the reader, predicting from the bytes before begin.
void DecodeGroupsToEnd(std::uint8_t* destination, std::size_t begin, std::size_t n,
                       BitReader& reader, const CodeWords& words);
