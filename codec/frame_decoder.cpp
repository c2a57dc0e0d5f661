// The frame decoder: a 64-bit bit buffer refilled a word at a time, three-tier table lookups.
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

// Reader state. The buffer holds `valid` unread stream bits left-aligned from bit 63, zeros
// below; `next` counts the code words loaded so far.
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

// Tops the buffer up to at least 32 valid bits: enough for any code.
inline void RefillUnchecked(BitReader& reader, const CodeWords& words) {
  if (reader.valid < 32) {
    reader.buffer |= static_cast<std::uint64_t>(LoadWord(words.data + reader.next * 4))
                     << (32 - reader.valid);
    reader.valid += 32;
    ++reader.next;
  }
}

inline void RefillChecked(BitReader& reader, const CodeWords& words) {
  if (reader.valid < 32) {
    std::uint32_t word = 0;
    if (reader.next < words.whole) {
      word = LoadWord(words.data + reader.next * 4);
    } else if (reader.next == words.whole) {
      word = words.partial;
    }
    reader.buffer |= static_cast<std::uint64_t>(word) << (32 - reader.valid);
    reader.valid += 32;
    ++reader.next;
  }
}

inline std::uint8_t Consume(BitReader& reader, CodeEntry entry) {
  reader.buffer <<= entry.length;
  reader.valid -= entry.length;
  return entry.residual;
}

// Decode one residual from a buffer holding at least the longest code's bits. The window is
// the buffer's top 32 bits; comparing and indexing the whole buffer gives the same answers with
// one shift less between two table reads.
constexpr std::uint64_t Wide(std::uint32_t threshold) {
  return static_cast<std::uint64_t>(threshold) << 32;
}

inline std::uint8_t DecodeLuma(BitReader& reader) {
  const std::uint64_t bits = reader.buffer;
  if (bits >= Wide(kLumaTiers[0].threshold)) return Consume(reader, LumaTier9[bits >> (64 - 9)]);
  if (bits >= Wide(kLumaTiers[1].threshold)) return Consume(reader, LumaTier12[bits >> (64 - 12)]);
  return Consume(reader, LumaTier17[bits >> (64 - 17)]);
}

inline std::uint8_t DecodeChroma(BitReader& reader) {
  const std::uint64_t bits = reader.buffer;
  if (bits >= Wide(kChromaTiers[0].threshold)) {
    return Consume(reader, ChromaTier9[bits >> (64 - 9)]);
  }
  if (bits >= Wide(kChromaTiers[1].threshold)) {
    return Consume(reader, ChromaTier16[bits >> (64 - 16)]);
  }
  if (bits >= Wide(kChromaTiers[2].threshold)) {
    return Consume(reader, ChromaTier23[bits >> (64 - 23)]);
  }
  return Consume(reader, ChromaTier26[bits >> (64 - 26)]);
}

// Decodes the groups at offsets begin, begin + 4, ... below end of the destination.
// Unchecked refills need four whole words left per group (one per residual at most).
template <bool Checked>
void DecodeGroups(std::uint8_t* destination, std::size_t begin, std::size_t end, BitReader& state,
                  const CodeWords& words) {
  BitReader reader = state;
  std::uint8_t y = destination[begin - 2];
  std::uint8_t u = destination[begin - 3];
  std::uint8_t v = destination[begin - 1];
  const auto refill = [&] {
    if constexpr (Checked) {
      RefillChecked(reader, words);
    } else {
      RefillUnchecked(reader, words);
    }
  };
  for (std::size_t j = begin; j < end; j += 4) {
    refill();
    const auto y0 = static_cast<std::uint8_t>(y + DecodeLuma(reader));
    refill();
    u = static_cast<std::uint8_t>(u + DecodeChroma(reader));
    refill();
    y = static_cast<std::uint8_t>(y0 + DecodeLuma(reader));
    refill();
    v = static_cast<std::uint8_t>(v + DecodeChroma(reader));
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

  BitReader reader{0, 0, 0};
  std::size_t j = 4;
  while (j < n) {
    const std::size_t safe_groups = (words.whole - std::min(reader.next, words.whole)) / 4;
    if (safe_groups > 0) {
      const std::size_t end = j + std::min<std::size_t>(safe_groups, (n - j) / 4) * 4;
      DecodeGroups<false>(destination, j, end, reader, words);
      j = end;
    } else {
      DecodeGroups<true>(destination, j, n, reader, words);
      j = n;
    }
  }

  // Bits consumed: every loaded bit but the ones still in the buffer.
  const std::uint64_t consumed = static_cast<std::uint64_t>(reader.next) * 32 - reader.valid;
  return consumed <= static_cast<std::uint64_t>(words.whole) * 32 ? DecodeStatus::kComplete
                                                                  : DecodeStatus::kOutOfBits;
}
