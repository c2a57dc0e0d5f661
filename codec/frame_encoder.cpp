// The frame encoder. Codes are funnelled into a 64-bit accumulator and written out as a
// big-endian byte stream, several bytes per store; a last pass turns every four stream bytes
// into the format's little-endian 32-bit code word (the same bits: word bit 31 first).
#include "codec/frame_encoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "codec/code_tables.h"

namespace {

// Bits of the worst group: two luma codes of 17 and two chroma codes of 26 bits.
constexpr std::uint64_t kWorstGroupBits = 2 * kLumaMaxCodeLength + 2 * kChromaMaxCodeLength;
// Each group adds at least 8 bits (four codes of 2), so with this many groups still to come the
// 8-byte stores of the fast loop stay inside the coded frame.
constexpr std::size_t kCarefulTailGroups = 8;

inline void StoreBigEndian64(std::uint8_t* destination, std::uint64_t value) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  std::memcpy(destination, bytes, 8);
}

// Coder state between runs of groups. The pending bits (fewer than 8 between groups) sit
// left-aligned from bit 63 of the accumulator with zeros below; out is the stream byte they
// belong to.
struct BitWriter {
  std::uint8_t* out;
  std::uint64_t accumulator;
  unsigned pending;
};

struct Residuals {
  std::uint8_t y0, u, y1, v;
};

inline Residuals GroupResiduals(const std::uint8_t* source, std::size_t j) {
  return {static_cast<std::uint8_t>(source[j] - source[j - 2]),
          static_cast<std::uint8_t>(source[j + 1] - source[j - 3]),
          static_cast<std::uint8_t>(source[j + 2] - source[j]),
          static_cast<std::uint8_t>(source[j + 3] - source[j - 1])};
}

// Codes the groups at offsets begin, begin + 4, ... below end with no bounds test: each pair of
// codes (at most 43 bits on top of fewer than 8 pending) is flushed with one 8-byte store. The
// caller guarantees that 8 bytes from every flush position lie inside the coded frame and the
// destination.
void EncodeGroupsFast(const std::uint8_t* source, std::size_t begin, std::size_t end,
                      BitWriter& state) {
  std::uint8_t* out = state.out;
  std::uint64_t accumulator = state.accumulator;
  unsigned pending = state.pending;
  const auto emit = [&](const ResidualCodeTable& table, std::uint8_t residual) {
    accumulator |= (static_cast<std::uint64_t>(table.code[residual]) << 32) >> pending;
    pending += table.length[residual];
  };
  const auto flush = [&] {
    StoreBigEndian64(out, accumulator);
    out += pending >> 3;
    accumulator <<= pending & ~7u;
    pending &= 7;
  };
  for (std::size_t j = begin; j < end; j += 4) {
    const Residuals r = GroupResiduals(source, j);
    emit(LumaTable, r.y0);
    emit(ChromaTable, r.u);
    flush();
    emit(LumaTable, r.y1);
    emit(ChromaTable, r.v);
    flush();
  }
  state = {out, accumulator, pending};
}

// As EncodeGroupsFast, byte by byte and never at or past limit; false when a byte would be.
bool EncodeGroupsCareful(const std::uint8_t* source, std::size_t begin, std::size_t end,
                         BitWriter& state, const std::uint8_t* limit) {
  const auto emit = [&](const ResidualCodeTable& table, std::uint8_t residual) {
    state.accumulator |= (static_cast<std::uint64_t>(table.code[residual]) << 32) >> state.pending;
    state.pending += table.length[residual];
    for (; state.pending >= 8; state.pending -= 8) {
      if (state.out >= limit) return false;
      *state.out++ = static_cast<std::uint8_t>(state.accumulator >> 56);
      state.accumulator <<= 8;
    }
    return true;
  };
  for (std::size_t j = begin; j < end; j += 4) {
    const Residuals r = GroupResiduals(source, j);
    if (!emit(LumaTable, r.y0) || !emit(ChromaTable, r.u) || !emit(LumaTable, r.y1) ||
        !emit(ChromaTable, r.v)) {
      return false;
    }
  }
  return true;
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
  const std::uint64_t usable = std::min<std::uint64_t>(capacity, 0xFFFFFFFCu) & ~std::uint64_t{3};
  if (usable < 8) return 0;
  std::uint8_t* const code_start = destination + 4;
  const std::uint8_t* const limit = destination + usable;

  std::memcpy(destination, source, 4);
  BitWriter state{code_start, 0, 0};

  const std::size_t fast_end = n - std::min<std::size_t>(n - 4, kCarefulTailGroups * 4);
  std::size_t j = 4;
  while (j < fast_end) {
    // Groups whose 8-byte stores cannot reach limit even if every code is of the longest
    // length: with capacity >= WorstCaseCodedSize(n), everything but the careful tail.
    const std::uint64_t position_bits =
        static_cast<std::uint64_t>(state.out - code_start) * 8 + state.pending;
    const std::uint64_t room_bits = static_cast<std::uint64_t>(limit - code_start) * 8;
    if (room_bits < position_bits + 64 + kWorstGroupBits) break;
    const std::uint64_t safe_groups = (room_bits - 64 - position_bits) / kWorstGroupBits;
    const std::size_t end =
        j + static_cast<std::size_t>(std::min<std::uint64_t>(safe_groups, (fast_end - j) / 4)) * 4;
    EncodeGroupsFast(source, j, end, state);
    j = end;
  }
  if (!EncodeGroupsCareful(source, j, n, state, limit)) return 0;

  // The last bits, then zeros up to the end of the last code word.
  if (state.pending > 0) {
    if (state.out >= limit) return 0;
    *state.out++ = static_cast<std::uint8_t>(state.accumulator >> 56);
  }
  while ((state.out - code_start) % 4 != 0) {
    if (state.out >= limit) return 0;
    *state.out++ = 0;
  }

  // Stream bytes b0 b1 b2 b3 are the word b0 << 24 | b1 << 16 | b2 << 8 | b3, stored
  // little-endian.
  for (std::uint8_t* word = code_start; word < state.out; word += 4) {
    std::swap(word[0], word[3]);
    std::swap(word[1], word[2]);
  }
  return static_cast<std::uint32_t>(state.out - destination);
}
