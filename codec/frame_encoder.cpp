// The frame encoder: one pass over the frame in groups of four bytes, codes funnelled into a
// 64-bit accumulator and stored as little-endian 32-bit words.
#include "codec/frame_encoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "codec/code_tables.h"

namespace {

// Bits of the worst group: two luma codes of 17 and two chroma codes of 26 bits.
constexpr std::uint64_t kWorstGroupBits = 2 * kLumaMaxCodeLength + 2 * kChromaMaxCodeLength;

inline void StoreWord(std::uint8_t* destination, std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(destination, &word, 4);
  } else {
    destination[0] = static_cast<std::uint8_t>(word);
    destination[1] = static_cast<std::uint8_t>(word >> 8);
    destination[2] = static_cast<std::uint8_t>(word >> 16);
    destination[3] = static_cast<std::uint8_t>(word >> 24);
  }
}

// Coder state between groups. The pending bits sit left-aligned from bit 63 of the accumulator
// with zeros below; there are fewer than 32 of them, and they belong to code word `words`.
struct BitWriter {
  std::uint8_t* code_words;  // destination + 4
  std::uint64_t words;       // code words completed
  std::uint64_t accumulator;
  unsigned pending;
};

// Codes the groups at offsets begin, begin + 4, ... below end. Every code stores the word it
// lands in, complete or not, so the only branch is the loop's: the caller guarantees that every
// word these groups touch lies inside the destination. Checked says whether to test that word by
// word instead against word_limit; it then returns false as soon as a word would fall outside.
template <bool Checked>
bool EncodeGroups(const std::uint8_t* source, std::size_t begin, std::size_t end, BitWriter& state,
                  std::uint64_t word_limit) {
  std::uint8_t* out = state.code_words + state.words * 4;
  std::uint8_t* const limit = state.code_words + word_limit * 4;
  std::uint64_t accumulator = state.accumulator;
  unsigned pending = state.pending;
  bool fits = true;

  const auto emit = [&](const ResidualCodeTable& table, std::uint8_t residual) {
    if constexpr (Checked) {
      if (!fits) return;
    }
    accumulator |= static_cast<std::uint64_t>(table.code[residual]) << (32 - pending);
    pending += table.length[residual];
    if constexpr (Checked) {
      if (out >= limit) {
        fits = false;
        return;
      }
    }
    StoreWord(out, static_cast<std::uint32_t>(accumulator >> 32));
    const unsigned full = pending >> 5;  // pending < 58 here
    out += full * 4;
    accumulator <<= full * 32;
    pending &= 31;
  };

  for (std::size_t j = begin; j < end && fits; j += 4) {
    const auto y0 = static_cast<std::uint8_t>(source[j] - source[j - 2]);
    const auto u = static_cast<std::uint8_t>(source[j + 1] - source[j - 3]);
    const auto y1 = static_cast<std::uint8_t>(source[j + 2] - source[j]);
    const auto v = static_cast<std::uint8_t>(source[j + 3] - source[j - 1]);
    emit(LumaTable, y0);
    emit(ChromaTable, u);
    emit(LumaTable, y1);
    emit(ChromaTable, v);
  }

  state.words = static_cast<std::uint64_t>(out - state.code_words) / 4;
  state.accumulator = accumulator;
  state.pending = pending;
  return fits;
}

}  // namespace

std::uint64_t WorstCaseCodedSize(std::uint64_t n) {
  if (n < 4) return 4;
  return 4 + 4 * (((n - 4) * 43 + 63) / 64);
}

std::uint32_t EncodeFrame(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t n,
                          std::uint64_t capacity) {
  if (n < 8 || n % 4 != 0) return 0;
  // The coded size is returned as 32 bits: a frame that would code larger does not fit.
  const std::uint64_t usable = std::min<std::uint64_t>(capacity, 0xFFFFFFFCu);
  if (usable < 8) return 0;
  const std::uint64_t word_limit = (usable - 4) / 4;

  std::memcpy(destination, source, 4);
  BitWriter state{destination + 4, 0, 0, 0};

  std::size_t j = 4;
  while (j < n) {
    // Groups that cannot reach past word_limit even if every code is of the longest length:
    // with capacity >= WorstCaseCodedSize(n) this is the whole frame in one run.
    // (After a word completes at the limit, pending bits can remain with no room left.)
    const std::uint64_t room_bits = (word_limit - state.words) * 32;
    const std::uint64_t free_bits = room_bits > state.pending ? room_bits - state.pending : 0;
    const std::uint64_t safe_groups = free_bits / kWorstGroupBits;
    const std::uint64_t groups_left = (n - j) / 4;
    if (safe_groups > 0) {
      const std::size_t end = j + static_cast<std::size_t>(std::min(safe_groups, groups_left)) * 4;
      EncodeGroups<false>(source, j, end, state, word_limit);
      j = end;
    } else {
      // The last few words of a tight destination: test each word.
      if (!EncodeGroups<true>(source, j, j + 4, state, word_limit)) return 0;
      j += 4;
    }
  }

  if (state.pending > 0) {
    if (state.words >= word_limit) return 0;
    StoreWord(state.code_words + state.words * 4,
              static_cast<std::uint32_t>(state.accumulator >> 32));
    ++state.words;
  }
  return static_cast<std::uint32_t>(4 + state.words * 4);
}
