// SPDX-License-Identifier: BSD-2-Clause
// The frame encoder. Codes are funnelled into a 64-bit accumulator and written out as a
// big-endian byte stream, several bytes per store; every four stream bytes then become the
// format's little-endian 32-bit code word (the same bits: word bit 31 first), block by block
// behind the coder and at the end.
#include "codec/frame_encoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/code_tables.h"
#include "codec/cpu_level.h"
#include "codec/frame_residuals.h"

namespace {

// Bits of the worst group: two luma codes of 17 and two chroma codes of 26 bits.
constexpr std::uint64_t kWorstGroupBits = 2 * kLumaMaxCodeLength + 2 * kChromaMaxCodeLength;
// Each group adds at least 8 bits (four codes of 2), so with this many groups still to come the
// 8-byte stores of the fast loop stay inside the coded frame.
constexpr std::size_t kCarefulTailGroups = 8;

// Spelt out byte by byte so that compilers make one byte swap and one store of it, also
// without loop unrolling.
inline void StoreBigEndian64(std::uint8_t* destination, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    value = value >> 56 | (value >> 40 & 0xFF00) | (value >> 24 & 0xFF0000) |
            (value >> 8 & 0xFF000000) | (value << 8 & 0xFF00000000) |
            (value << 24 & 0xFF0000000000) | (value << 40 & 0xFF000000000000) | value << 56;
  }
  std::memcpy(destination, &value, 8);
}

constexpr std::uint32_t kLengthMask = (1u << kPackedLengthBits) - 1;

// Coder state between runs of groups. The pending bits (fewer than 8 between groups) are the
// low `pending` bits of the accumulator; the bits above them are stale. out is the stream byte
// they belong to.
struct BitWriter {
  std::uint8_t* out;
  std::uint64_t accumulator;
  unsigned pending;
  std::uint8_t* words;  // stream bytes below it, a multiple of 4 from the code start, are words
};

// Stream bytes b0 b1 b2 b3 are the word b0 << 24 | b1 << 16 | b2 << 8 | b3, stored
// little-endian: every four bytes from begin up to end (a multiple of 4 further) reversed.
using Words4 = std::uint32_t __attribute__((vector_size(16)));

void StreamToWords(std::uint8_t* begin, const std::uint8_t* end) {
  std::uint8_t* word = begin;
  for (; end - word >= 16; word += 16) {
    Words4 words;
    std::memcpy(&words, word, 16);
    words = words << 24 | (words & 0xFF00) << 8 | (words >> 8 & 0xFF00) | words >> 24;
    std::memcpy(word, &words, 16);
  }
  for (; word < end; word += 4) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, word, 4);
    const std::uint8_t swapped[4] = {bytes[3], bytes[2], bytes[1], bytes[0]};
    std::memcpy(word, swapped, 4);
  }
}

// Whether the compiler's generic vectors below are SSE2 registers (x86-64; 32-bit x86 has no
// SSE2 in its baseline, and they are bytes there).
#if defined(__SSE2__)
constexpr bool kGenericVectorsAreSse2 = true;
#else
constexpr bool kGenericVectorsAreSse2 = false;
#endif

// Groups per block of residuals computed ahead of coding.
constexpr std::size_t kBlockGroups = 128;

// At the scalar level, where the kernel's pass of its own cost a third of the coder's time, and
// after long codes with 64-bit registers: the block's residuals sixteen at a time inline, in the
// compiler's generic vectors (the target's own vector registers where it has them, else bytes).
// Reads source[at - 4] to source[at + 15].
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

inline void Residuals16(const std::uint8_t* source, std::size_t at, std::uint8_t* residuals) {
  constexpr Bytes16 kEven = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0,
                             0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  Bytes16 current, before2, before4;
  std::memcpy(&current, source + at, 16);
  std::memcpy(&before2, source + at - 2, 16);
  std::memcpy(&before4, source + at - 4, 16);
  const Bytes16 difference = current - ((before2 & kEven) | (before4 & ~kEven));
  std::memcpy(residuals, &difference, 16);
}

// The residuals of the block at offset block of bytes bytes, at the CPU's kernel level or inline.
// Inline reads up to source[block + bytes + 11]: the caller's fast groups end 32 bytes before
// the source does.
template <bool Inline>
inline void BlockResiduals(const std::uint8_t* source, std::size_t block, std::size_t bytes,
                           std::uint8_t* residuals) {
  if constexpr (Inline) {
    for (std::size_t k = 0; k < bytes; k += 16) Residuals16(source, block + k, residuals + k);
  } else {
    FrameResiduals(source, block, block + bytes, residuals);
  }
}

// Codes the groups at offsets begin, begin + 4, ... below end with no bounds test. The
// residuals of a block of groups come first (inline, or FrameResiduals at the CPU's kernel
// level); then a luma code and the chroma code after it (at most 43 bits) are joined, enter the
// accumulator on top of fewer than 8 pending bits and leave with one 8-byte store. The caller
// guarantees that 8 bytes from every flush position lie inside the coded frame and the
// destination. long_codes says whether the block before had long codes, in and out.
//
// Long codes (random-like content) go the same way at every level: inline residuals and the
// scalar level's loops. So with the kernel's residuals this stops at the first block that
// follows a block of long codes, and with inline residuals at a kernel level (hand_back) at the
// first that follows a block of short codes; it returns where it stopped. Long blocks coded
// beside the kernel's call ran slower (the 64-bit Windows build's AVX2 level coded random bytes
// at 0.94 of the scalar level's speed).
template <bool InlineResiduals>
std::size_t EncodeGroupsFast(const std::uint8_t* source, std::size_t begin, std::size_t end,
                             BitWriter& state, bool& long_codes, bool hand_back) {
  std::uint8_t* out = state.out;
  std::uint64_t accumulator = state.accumulator;
  unsigned pending = state.pending;
  // A luma code and the chroma code after it joined, at most 43 bits; both lengths are below
  // 64, so the low bits of the two words' sum are the sum of the lengths.
  struct Codes {
    std::uint64_t bits;
    unsigned length;
  };
  const auto join = [](std::uint32_t luma, std::uint32_t chroma) -> Codes {
    return {static_cast<std::uint64_t>(luma >> kPackedLengthBits) << (chroma & kLengthMask) |
                (chroma >> kPackedLengthBits),
            (luma + chroma) & kLengthMask};
  };
  const auto flush = [&] {
    StoreBigEndian64(out, accumulator << ((0u - pending) & 63));
    out += pending >> 3;
    pending &= 7;
  };
  const auto put = [&](Codes codes) {
    accumulator = accumulator << codes.length | codes.bits;
    pending += codes.length;
  };
  alignas(16) std::uint8_t residuals[kBlockGroups * 4];
  std::size_t block = begin;
  for (; block < end; block += kBlockGroups * 4) {
    if (InlineResiduals ? hand_back && !long_codes : long_codes) break;
    const std::size_t bytes = std::min(end - block, kBlockGroups * 4);
    BlockResiduals<InlineResiduals>(source, block, bytes, residuals);
    const std::uint8_t* const block_out = out;
    // With the kernel's residuals every block here follows one of short codes.
    if (!InlineResiduals || !long_codes) {
      // Short groups, the common case, leave with one store.
      for (std::size_t k = 0; k < bytes; k += 4) {
        const Codes first =
            join(LumaPackedCodes[residuals[k]], ChromaPackedCodes[residuals[k + 1]]);
        const Codes second =
            join(LumaPackedCodes[residuals[k + 2]], ChromaPackedCodes[residuals[k + 3]]);
        put(first);
        if (pending + second.length > 64) [[unlikely]]
          flush();
        put(second);
        flush();
      }
    } else {
      // Where most groups would not fit one store, the test would be a guess: a store per pair.
      for (std::size_t k = 0; k < bytes; k += 4) {
        put(join(LumaPackedCodes[residuals[k]], ChromaPackedCodes[residuals[k + 1]]));
        flush();
        put(join(LumaPackedCodes[residuals[k + 2]], ChromaPackedCodes[residuals[k + 3]]));
        flush();
      }
    }
    // The whole words of the block, while they are at hand.
    const std::size_t whole = static_cast<std::size_t>(out - state.words) & ~std::size_t{3};
    StreamToWords(state.words, state.words + whole);
    state.words += whole;
    // More than 32 bits a group on average: the next block is likely long too.
    long_codes = static_cast<std::size_t>(out - block_out) > bytes;
  }
  state.out = out;
  state.accumulator = accumulator;
  state.pending = pending;
  return std::min(block, end);
}

// With 32-bit registers the 64-bit accumulator's shifts split on their counts: there the codes
// go straight into the format's words instead (Put), each left-aligned run of codes below 32
// bits ORed in below the pending bits of a 32-bit word. A block's codes are first joined into
// such runs in a pass of their own (JoinGroups: on natural pictures a whole group a run), so
// that neither loop holds more values than a 32-bit x86 has registers for. The same guarantee
// as EncodeGroupsFast: 8 bytes from the stream position lie inside the destination.
inline void StoreLittleEndian32(std::uint8_t* destination, std::uint32_t value) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  std::memcpy(destination, bytes, 4);
}

// Codes joined into one left-aligned run of fewer than 32 bits.
struct JoinedCodes {
  std::uint32_t bits;
  std::uint32_t length;
};

// A group of 32 bits or more: each pair whose codes come to fewer than 32 bits joined, else
// its codes one by one. Out of line and reading the residuals again, so that the common case's
// loop keeps none of its values for it.
[[gnu::noinline]] JoinedCodes* JoinLongGroup(const std::uint8_t* group, JoinedCodes* joined) {
  for (int pair = 0; pair < 4; pair += 2) {
    const std::uint32_t luma = LumaTable.code[group[pair]];
    const unsigned luma_length = LumaTable.length[group[pair]];
    const std::uint32_t chroma = ChromaTable.code[group[pair + 1]];
    const unsigned chroma_length = ChromaTable.length[group[pair + 1]];
    if (luma_length + chroma_length < 32) {
      *joined++ = {luma | chroma >> luma_length, luma_length + chroma_length};
    } else {
      *joined++ = {luma, luma_length};
      *joined++ = {chroma, chroma_length};
    }
  }
  return joined;
}

// The joined codes of a block's groups: a whole group where its four codes come to fewer than
// 32 bits (nearly every group of a natural picture), else JoinLongGroup. Up to four entries a
// group.
inline JoinedCodes* JoinGroups(const std::uint8_t* residuals, std::size_t bytes,
                               JoinedCodes* joined) {
  for (std::size_t k = 0; k < bytes; k += 4) {
    // One code after the other onto the run, so that few values are alive at a time; a shift
    // past 31 bits gives a run that is not kept.
    std::uint32_t bits = LumaTable.code[residuals[k]];
    unsigned length = LumaTable.length[residuals[k]];
    bits |= ChromaTable.code[residuals[k + 1]] >> length;
    length += ChromaTable.length[residuals[k + 1]];
    bits |= LumaTable.code[residuals[k + 2]] >> (length & 31);
    length += LumaTable.length[residuals[k + 2]];
    bits |= ChromaTable.code[residuals[k + 3]] >> (length & 31);
    length += ChromaTable.length[residuals[k + 3]];
    if (length < 32) [[likely]] {
      *joined++ = {bits, length};
    } else {
      joined = JoinLongGroup(residuals + k, joined);
    }
  }
  return joined;
}

// The word being filled: its address, the bits in it from bit 31 down, how many (below 32).
struct WordWriter {
  std::uint8_t* word;
  std::uint32_t filling;
  unsigned pending;
};

// A left-aligned code of fewer than 32 bits into the word, which is stored and, once full,
// left behind, the code's bits that did not fit starting the next: no branch.
inline void Put(WordWriter& writer, std::uint32_t code, unsigned length) {
  writer.filling |= code >> writer.pending;
  StoreLittleEndian32(writer.word, writer.filling);
  const unsigned total = writer.pending + length;
  // The code's bits that did not fit: none unless the word is full (a code below 32 bits that
  // fits is shifted out whole, and with nothing pending it is in the word already).
  const std::uint32_t rest = code << ((32 - writer.pending) & 31);
  const std::uint32_t full = total >> 5;
  writer.word += std::size_t{full} * 4;
  writer.filling = rest | (writer.filling & (full - 1));
  writer.pending = total & 31;
}

// The writer's loops keep its state in locals, which stay in registers.
inline void PutJoined(const JoinedCodes* codes, const JoinedCodes* end, WordWriter& state) {
  WordWriter writer = state;
  for (; codes < end; ++codes) Put(writer, codes->bits, codes->length);
  state = writer;
}

// Where most groups would not join: a code at a time. A pointer walks the residuals: with an
// index the compiler kept the index on the stack (an add to memory every pair).
inline void PutCodes(const std::uint8_t* residuals, std::size_t bytes, WordWriter& state) {
  WordWriter writer = state;
  const std::uint8_t* const end = residuals + bytes;
  for (const std::uint8_t* residual = residuals; residual != end; residual += 2) {
    const unsigned luma = residual[0];
    Put(writer, LumaTable.code[luma], LumaTable.length[luma]);
    const unsigned chroma = residual[1];
    Put(writer, ChromaTable.code[chroma], ChromaTable.length[chroma]);
  }
  state = writer;
}

template <bool InlineResiduals>
void EncodeGroupsWords(const std::uint8_t* source, std::size_t begin, std::size_t end,
                       BitWriter& state) {
  // The whole words so far in their final form; the stream bytes and bits after them into
  // the word being filled, first bit in bit 31.
  const auto whole = static_cast<std::size_t>(state.out - state.words) & ~std::size_t{3};
  StreamToWords(state.words, state.words + whole);
  WordWriter writer{state.words + whole, 0, 0};
  for (const std::uint8_t* byte = writer.word; byte < state.out; ++byte, writer.pending += 8) {
    writer.filling |= static_cast<std::uint32_t>(*byte) << (24 - writer.pending);
  }
  if (state.pending > 0) {
    const auto bits = static_cast<std::uint32_t>(state.accumulator) & ((1u << state.pending) - 1);
    writer.filling |= bits << (32 - writer.pending - state.pending);
    writer.pending += state.pending;
  }
  alignas(16) std::uint8_t residuals[kBlockGroups * 4];
  JoinedCodes joined[kBlockGroups * 4];
  bool long_codes = false;
  for (std::size_t block = begin; block < end; block += kBlockGroups * 4) {
    const std::size_t bytes = std::min(end - block, kBlockGroups * 4);
    BlockResiduals<InlineResiduals>(source, block, bytes, residuals);
    const std::uint8_t* const block_word = writer.word;
    if (long_codes) {
      PutCodes(residuals, bytes, writer);
    } else {
      PutJoined(joined, JoinGroups(residuals, bytes, joined), writer);
    }
    // More than 32 bits a group on average: the next block is likely long too.
    long_codes = static_cast<std::size_t>(writer.word - block_word) > bytes;
  }
  // Back to stream bytes after the whole words, fewer than 8 bits pending.
  std::uint8_t* word = writer.word;
  unsigned pending = writer.pending;
  std::uint32_t filling = writer.filling;
  state.words = word;
  for (; pending >= 8; pending -= 8, filling <<= 8) {
    *word++ = static_cast<std::uint8_t>(filling >> 24);
  }
  state.out = word;
  state.accumulator = pending > 0 ? filling >> (32 - pending) : 0;
  state.pending = pending;
}

// As EncodeGroupsFast, byte by byte and never at or past limit; false when a byte would be.
bool EncodeGroupsCareful(const std::uint8_t* source, std::size_t begin, std::size_t end,
                         BitWriter& state, const std::uint8_t* limit) {
  const auto emit = [&](std::uint32_t packed) {
    const unsigned length = packed & kLengthMask;
    state.accumulator = state.accumulator << length | (packed >> kPackedLengthBits);
    state.pending += length;
    for (; state.pending >= 8; state.pending -= 8) {
      if (state.out >= limit) return false;
      *state.out++ = static_cast<std::uint8_t>(state.accumulator >> (state.pending - 8));
    }
    return true;
  };
  for (std::size_t j = begin; j < end; j += 4) {
    if (!emit(LumaPackedCodes[static_cast<std::uint8_t>(source[j] - source[j - 2])]) ||
        !emit(ChromaPackedCodes[static_cast<std::uint8_t>(source[j + 1] - source[j - 3])]) ||
        !emit(LumaPackedCodes[static_cast<std::uint8_t>(source[j + 2] - source[j])]) ||
        !emit(ChromaPackedCodes[static_cast<std::uint8_t>(source[j + 3] - source[j - 1])])) {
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

bool IsCodablePictureSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0 || width % 2 != 0 || width > INT32_MAX || height > INT32_MAX ||
      width * height < 4)
    return false;
  return WorstCaseCodedSize(static_cast<std::uint64_t>(width * height * 2)) <=
         static_cast<std::uint64_t>(INT32_MAX);
}

std::uint64_t EncodeGroups(const std::uint8_t* source, std::size_t begin, std::size_t end,
                           std::uint8_t* words, std::uint64_t capacity) {
  constexpr std::uint64_t kNoFit = ~std::uint64_t{0};
  std::uint8_t* const code_start = words;
  const std::uint8_t* const limit = words + (capacity & ~std::uint64_t{3});
  BitWriter state{code_start, 0, 0, code_start};

  const std::size_t fast_end = end - std::min<std::size_t>(end - begin, kCarefulTailGroups * 4);
  // The block's residuals inline where the level's kernel gives them no faster: at the scalar
  // level, and at SSE2 where the compiler's generic vectors are SSE2 already (x86-64).
  const CpuLevel level = ActiveCpuLevel();
  const bool inline_residuals =
      level == CpuLevel::kScalar || (kGenericVectorsAreSse2 && level == CpuLevel::kSse2);
  bool long_codes = false;
  std::size_t j = begin;
  while (j < fast_end) {
    // Groups whose 8-byte stores cannot reach limit even if every code is of the longest
    // length: with capacity for the worst case, everything but the careful tail.
    const std::uint64_t position_bits =
        static_cast<std::uint64_t>(state.out - code_start) * 8 + state.pending;
    const std::uint64_t room_bits = static_cast<std::uint64_t>(limit - code_start) * 8;
    if (room_bits < position_bits + 64 + kWorstGroupBits) break;
    const std::uint64_t safe_groups = (room_bits - 64 - position_bits) / kWorstGroupBits;
    const std::size_t stop =
        j + static_cast<std::size_t>(std::min<std::uint64_t>(safe_groups, (fast_end - j) / 4)) * 4;
    if constexpr (sizeof(std::size_t) >= 8) {
      for (std::size_t at = j; at < stop;) {
        at = inline_residuals || long_codes
                 ? EncodeGroupsFast<true>(source, at, stop, state, long_codes, !inline_residuals)
                 : EncodeGroupsFast<false>(source, at, stop, state, long_codes, false);
      }
    } else if (inline_residuals) {
      EncodeGroupsWords<true>(source, j, stop, state);
    } else {
      EncodeGroupsWords<false>(source, j, stop, state);
    }
    j = stop;
  }
  if (!EncodeGroupsCareful(source, j, end, state, limit)) return kNoFit;

  // The last bits, then zeros up to the end of the last code word.
  const std::uint64_t bits = static_cast<std::uint64_t>(state.out - code_start) * 8 + state.pending;
  if (state.pending > 0) {
    if (state.out >= limit) return kNoFit;
    *state.out++ = static_cast<std::uint8_t>(state.accumulator << (8 - state.pending));
  }
  while ((state.out - code_start) % 4 != 0) {
    if (state.out >= limit) return kNoFit;
    *state.out++ = 0;
  }
  StreamToWords(state.words, state.out);
  return bits;
}

std::uint32_t EncodeFrame(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t n,
                          std::uint64_t capacity) {
  if (n < 8 || n % 4 != 0) return 0;
  // The coded size is returned as 32 bits: a frame that would code larger does not fit.
  const std::uint64_t usable = std::min<std::uint64_t>(capacity, 0xFFFFFFFCu) & ~std::uint64_t{3};
  if (usable < 8) return 0;
  std::memcpy(destination, source, 4);
  const std::uint64_t bits = EncodeGroups(source, 4, n, destination + 4, usable - 4);
  if (bits == ~std::uint64_t{0}) return 0;
  return static_cast<std::uint32_t>(4 + (bits + 31) / 32 * 4);
}
