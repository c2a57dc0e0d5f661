// The frame decoder: a 64-bit bit buffer refilled without branches, a group of four short codes
// or a pair of them read with one table lookup, the tiers for longer codes.
#include "codec/frame_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/code_tables.h"

namespace {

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

// Decodes the groups at offsets begin, begin + 4, ... below end of the destination. One refill
// per group: it leaves at least 32 valid bits. A group inside the entry's index takes at most
// kGroupIndexBits of them; otherwise the first pair takes at most kGroupIndexBits or refills
// after itself, and the second pair takes no more than 17 before its own refill. The next
// group's refill follows the last code. The entry is read before the refill: the bits left
// from the last one, at least 38, cover its index. Unchecked, a group takes at most 86 bits,
// and a refill reads less than 128 bits past the bit it is made at.
template <bool Checked>
void DecodeGroups(std::uint8_t* destination, std::size_t begin, std::size_t end, BitReader& state,
                  const CodeWords& words) {
  static_assert(kGroupIndexBits + kLumaMaxCodeLength <= 32);
  BitReader reader = state;
  std::uint8_t y = destination[begin - 2];
  std::uint8_t u = destination[begin - 3];
  std::uint8_t v = destination[begin - 1];
  for (std::size_t j = begin; j < end; j += 4) {
    const std::uint32_t entry = GroupEntry(reader);
    Refill<Checked>(reader, words);
    std::uint8_t y0;
    if (const unsigned length = entry >> 26; length != 0) [[likely]] {
      Consume(reader, length);
      y0 = static_cast<std::uint8_t>(y + FirstLuma(entry));
      u = static_cast<std::uint8_t>(u + Nibble(entry, 14));
      y = static_cast<std::uint8_t>(y0 + Nibble(entry, 18));
      v = static_cast<std::uint8_t>(v + Nibble(entry, 22));
    } else {
      const Pair first = DecodePair<Checked, true>(reader, words, entry);
      const Pair second = DecodePair<Checked, false>(reader, words, GroupEntry(reader));
      y0 = static_cast<std::uint8_t>(y + first.luma);
      u = static_cast<std::uint8_t>(u + first.chroma);
      y = static_cast<std::uint8_t>(y0 + second.luma);
      v = static_cast<std::uint8_t>(v + second.chroma);
    }
    destination[j] = y0;
    destination[j + 1] = u;
    destination[j + 2] = y;
    destination[j + 3] = v;
  }
  state = reader;
}

}  // namespace

DecodeStatus DecodeFrame(const std::uint8_t* compressed, std::size_t compressed_size,
                         std::uint8_t* destination, std::uint32_t n) {
  if (n < 8 || n % 4 != 0 || compressed_size < 4) return DecodeStatus::kBadLength;
  std::memcpy(destination, compressed, 4);

  CodeWords words{compressed + 4, (compressed_size - 4) / 4, 0};
  const std::size_t tail_bytes = (compressed_size - 4) % 4;
  for (std::size_t b = 0; b < tail_bytes; ++b) {
    words.partial |= static_cast<std::uint32_t>(words.data[words.whole * 4 + b]) << (8 * b);
  }

  // A first refill, so that the first group entry is read from stream bits as well.
  BitReader reader{0, 0, 0};
  Refill<true>(reader, words);
  std::size_t j = 4;
  // Unchecked groups: every bit their refills can reach lies in the whole words.
  constexpr std::uint64_t kGroupBits = 2 * kLumaMaxCodeLength + 2 * kChromaMaxCodeLength;
  constexpr std::uint64_t kRefillReach = 128;
  const std::uint64_t whole_bits = static_cast<std::uint64_t>(words.whole) * 32;
  while (j < n) {
    const std::uint64_t consumed =
        static_cast<std::uint64_t>(reader.next) * 32 - static_cast<std::uint64_t>(reader.valid);
    const std::uint64_t safe_groups = whole_bits >= consumed + kRefillReach + kGroupBits
                                          ? (whole_bits - consumed - kRefillReach) / kGroupBits
                                          : 0;
    if (safe_groups > 0) {
      const std::size_t end =
          j + static_cast<std::size_t>(std::min<std::uint64_t>(safe_groups, (n - j) / 4)) * 4;
      DecodeGroups<false>(destination, j, end, reader, words);
      j = end;
    } else {
      DecodeGroups<true>(destination, j, n, reader, words);
      j = n;
    }
  }

  // Bits consumed: every loaded bit but the valid ones still in the buffer.
  const std::uint64_t consumed =
      static_cast<std::uint64_t>(reader.next) * 32 - static_cast<std::uint64_t>(reader.valid);
  return consumed <= whole_bits ? DecodeStatus::kComplete : DecodeStatus::kOutOfBits;
}
