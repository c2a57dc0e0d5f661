// SPDX-License-Identifier: BSD-2-Clause
// The frame decoder's code reader, shared by the serial and the parallel decoder: a 64-bit bit
// buffer refilled without branches, steps of four short codes or two read with one table
// lookup and added to the running values packed in one word, the tiers for longer codes.
// Where the build's registers are 32 bits wide, the buffer is two 32-bit halves and every
// shift of it is one of fewer than 32 bits, so that none splits on its count.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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

// Whether the build has 64-bit registers (then the buffer is one word).
inline constexpr bool kWideRegisters = sizeof(std::size_t) >= 8;

// The 64 buffer bits as two halves, the first bit in bit 31 of high.
struct BitHalves {
  std::uint32_t high;
  std::uint32_t low;
};

using BitBuffer = std::conditional_t<kWideRegisters, std::uint64_t, BitHalves>;

// The bit budget of unchecked groups, for both decoders: a group of four codes takes at most
// kGroupBits bits, and a refill reads less than kRefillReach bits past the bit it is made at. A
// group may run unchecked when every bit up to kRefillReach past its last is in the whole words.
inline constexpr std::uint64_t kGroupBits = 2 * kLumaMaxCodeLength + 2 * kChromaMaxCodeLength;
inline constexpr std::uint64_t kRefillReach = 128;

// Reader state. The buffer holds the next 64 stream bits, first bit in bit 63, as long as no
// more than 64 have been consumed since the last refill. `next` counts the code words loaded:
// the buffer's first `valid` bits end exactly at word `next`; the bits after them were taken
// from the words that follow, which the next refill loads again onto the same places.
struct BitReader {
  BitBuffer buffer;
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
inline BitHalves LoadHalves(const CodeWords& words, std::size_t next) {
  if constexpr (Checked) {
    return {WordChecked(words, next), WordChecked(words, next + 1)};
  } else {
    return {LoadWord(words.data + next * 4), LoadWord(words.data + next * 4 + 4)};
  }
}

template <bool Checked>
inline std::uint64_t LoadPiece(const CodeWords& words, std::size_t next) {
  if constexpr (!Checked && std::endian::native == std::endian::little) {
    std::uint64_t piece;
    std::memcpy(&piece, words.data + next * 4, 8);
    return piece << 32 | piece >> 32;
  } else {
    const BitHalves halves = LoadHalves<Checked>(words, next);
    return static_cast<std::uint64_t>(halves.high) << 32 | halves.low;
  }
}

// The buffer ORed with the piece of code words next and next + 1 shifted right by valid (in
// 0..63), and shifted left by length (below 32, at least 1 in halves), on either buffer.
template <bool Checked>
inline void AddPiece(std::uint64_t& buffer, const CodeWords& words, std::size_t next,
                     unsigned valid) {
  buffer |= LoadPiece<Checked>(words, next) >> valid;
}

// The piece by valid - 32 into the low half when valid >= 32, else by valid across both
// halves. (Masks in place of the choices measured the same, on random bytes too.)
template <bool Checked>
inline void AddPiece(BitHalves& buffer, const CodeWords& words, std::size_t next, unsigned valid) {
  const BitHalves piece = LoadHalves<Checked>(words, next);
  const unsigned shift = valid & 31;
  const std::uint32_t first = piece.high >> shift;
  const std::uint32_t across = piece.low >> shift | piece.high << 1 << (31 - shift);
  const bool both = valid < 32;
  buffer.high |= both ? first : 0;
  buffer.low |= both ? across : first;
}

inline void ShiftLeft(std::uint64_t& buffer, unsigned length) {
  buffer <<= length;
}

inline void ShiftLeft(BitHalves& buffer, unsigned length) {
  buffer.high = buffer.high << length | buffer.low >> (32 - length);
  buffer.low <<= length;
}

// Makes all 64 buffer bits stream bits again and loads the words the first of them reach,
// leaving 32..63 valid. valid is at most 63 here (in 0..63), so the shift is defined. Without
// a branch: the two words at next are always read.
template <bool Checked>
inline void Refill(BitReader& reader, const CodeWords& words) {
  AddPiece<Checked>(reader.buffer, words, reader.next, reader.valid);
  // A word is taken when fewer than 32 bits were valid, and then valid + 32 is valid | 32.
  reader.next += (reader.valid >> 5) ^ 1;
  reader.valid |= 32;
}

// length is below 32 (and at least 1 with 32-bit registers).
inline void Consume(BitReader& reader, unsigned length) {
  ShiftLeft(reader.buffer, length);
  reader.valid -= length;
}

// Consumes a split step's length, given with the two-codes mark above it. With one 64-bit
// word the shift takes it as it stands (the processor uses the low six bits of a count, so the
// compiler drops the mask): no mask on the chain from one step to the next; valid takes the
// mark off after the subtraction.
inline void ConsumeMarked(BitReader& reader, unsigned marked) {
  static_assert(kSplitStepLengthMask == 63);
  if constexpr (kWideRegisters) {
    ShiftLeft(reader.buffer, marked & 63);
    reader.valid = (reader.valid - marked) & 63;
  } else {
    Consume(reader, marked & kSplitStepLengthMask);
  }
}

inline std::uint8_t Consume(BitReader& reader, CodeEntry entry) {
  Consume(reader, entry.length);
  return entry.residual;
}

// The buffer's top bits, as wide as the registers: compared with thresholds and indexed as
// they stand, one shift less than through a 32-bit window on 64-bit registers.
using BitWindow = std::conditional_t<kWideRegisters, std::uint64_t, std::uint32_t>;
inline constexpr int kWindowBits = kWideRegisters ? 64 : 32;

inline std::uint64_t Top(std::uint64_t buffer) {
  return buffer;
}

inline std::uint32_t Top(BitHalves buffer) {
  return buffer.high;
}

inline BitWindow Window(const BitReader& reader) {
  return Top(reader.buffer);
}

// Decodes one residual from a buffer whose top 32 bits are stream bits. The tier follows from
// the comparisons by arithmetic, without branches, which on long random codes would be taken at
// random.
constexpr BitWindow Wide(std::uint32_t threshold) {
  return static_cast<BitWindow>(static_cast<BitWindow>(threshold) << (kWindowBits - 32));
}

inline std::uint8_t DecodeLuma(BitReader& reader) {
  static_assert(kLumaTiers[0].index_bits == 9 && kLumaTiers[1].index_bits == 12 &&
                kLumaTiers[2].index_bits == 17);
  const BitWindow bits = Window(reader);
  const unsigned past9 = bits < Wide(kLumaTiers[0].threshold);
  const unsigned past12 = bits < Wide(kLumaTiers[1].threshold);
  const unsigned k = 9 + 3 * past9 + 5 * past12;
  return Consume(reader, LumaTierBlock[std::size_t{512} * (past9 + past12) +
                                       static_cast<std::size_t>(bits >> (kWindowBits - k))]);
}

inline std::uint8_t DecodeChroma(BitReader& reader) {
  static_assert(kChromaTiers[0].index_bits == 9 && kChromaTiers[1].index_bits == 16 &&
                kChromaTiers[2].index_bits == 23 && kChromaTiers[3].index_bits == 26);
  const BitWindow bits = Window(reader);
  const unsigned past9 = bits < Wide(kChromaTiers[0].threshold);
  const unsigned past16 = bits < Wide(kChromaTiers[1].threshold);
  const unsigned past23 = bits < Wide(kChromaTiers[2].threshold);
  const unsigned k = 9 + 7 * past9 + 7 * past16 + 3 * past23;
  return Consume(reader, ChromaTierBlock[512 * past9 + 256 * past16 + 512 * past23 +
                                         static_cast<std::size_t>(bits >> (kWindowBits - k))]);
}

// Bytewise a + b mod 256, the four bytes apart.
inline std::uint32_t AddBytes(std::uint32_t a, std::uint32_t b) {
  return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

// The running values before a step, packed as the bytes it adds to, low byte first: the last Y,
// the last value of the chroma component of the step's offset + 1, the last Y again, the last
// value of the component of + 3.
inline std::uint32_t PackValues(std::uint8_t y, std::uint8_t first, std::uint8_t second) {
  return static_cast<std::uint32_t>(y) * 0x00010001u | static_cast<std::uint32_t>(first) << 8 |
         static_cast<std::uint32_t>(second) << 24;
}

// A step adds its increments to the packed running values: the four bytes it writes (a step of
// two codes writes two and leaves the last two to the next). The values after it: its third
// byte is the last Y either way; after two codes the chroma components change places, which
// the entry's turn does.
inline std::uint32_t ValuesAfterStep(std::uint32_t written, std::uint32_t info) {
  const std::uint32_t y = written >> 16 & 0xFF;
  return std::rotl(written & 0xFF00FF00u, static_cast<int>(info >> kStepTurnShift & 31)) |
         y * 0x00010001u;
}

inline std::uint64_t StepEntry(const BitReader& reader) {
  return LumaChromaSteps[static_cast<std::size_t>(Window(reader) >>
                                                  (kWindowBits - kStepIndexBits))];
}

// Four codes through the tiers: the residuals (kResiduals) or the increments of a step of four
// codes. The buffer's top 32 bits are stream bits (a refill is made before each later code);
// after the last code at least 38 are, and at least 6 of them valid.
template <bool Checked, bool kResiduals = false>
inline std::uint32_t DecodeFourCodes(BitReader& reader, const CodeWords& words) {
  const std::uint32_t luma0 = DecodeLuma(reader);
  Refill<Checked>(reader, words);
  const std::uint32_t chroma0 = DecodeChroma(reader);
  Refill<Checked>(reader, words);
  const std::uint32_t luma1 = DecodeLuma(reader);
  Refill<Checked>(reader, words);
  const std::uint32_t chroma1 = DecodeChroma(reader);
  const std::uint32_t third = kResiduals ? luma1 : (luma0 + luma1) & 0xFF;
  return luma0 | chroma0 << 8 | third << 16 | chroma1 << 24;
}

// The increments of one step (four codes, or two when only they lie inside the entry's index);
// info receives the entry's low half. The buffer's top kStepIndexBits bits are stream bits.
// With Refilled, the step refills after reading its entry; without, a step before it refilled
// and took at most kStepIndexBits of the 32 valid bits, and then the step's own codes fit. A
// step through the tiers says so in `tiers`: the step after it must refill.
template <bool Checked, bool Refilled>
inline std::uint32_t StepIncrements(BitReader& reader, const CodeWords& words, std::uint32_t& info,
                                    bool& tiers) {
  // The entry's halves apart: with 32-bit registers, no 64-bit shift of it.
  const std::uint64_t entry = StepEntry(reader);
  info = static_cast<std::uint32_t>(entry);
  if constexpr (Refilled) Refill<Checked>(reader, words);
  if (const unsigned length = info & 63; length != 0) [[likely]] {
    Consume(reader, length);
    return static_cast<std::uint32_t>(entry >> 32);
  }
  if constexpr (!Refilled) Refill<Checked>(reader, words);
  tiers = true;
  return DecodeFourCodes<Checked>(reader, words);
}

// One step into out[0..3], values packed; returns the residuals written (4 or 2).
template <bool Checked, bool Refilled>
inline unsigned DecodeStep(BitReader& reader, const CodeWords& words, std::uint32_t& values,
                           std::uint8_t* out, bool& tiers) {
  std::uint32_t info;
  const std::uint32_t increments = StepIncrements<Checked, Refilled>(reader, words, info, tiers);
  const std::uint32_t written = AddBytes(values, increments);
  std::memcpy(out, &written, 4);
  values = ValuesAfterStep(written, info);
  return info >> kStepAdvanceShift & 0xFF;
}

// The residuals of one split step, through the tiers when its length is 0; `marked` receives
// its length with the two-codes mark. The lengths are apart from the residuals, so that the
// chain from one step to the next is a byte load and the buffer's shifts. The buffer's top
// kSplitStepIndexBits bits are stream bits. With Refilled, the step refills after reading its
// length; without, a step before it refilled and took at most kSplitStepIndexBits of the 32
// valid bits, and then the step's own codes fit. A step through the tiers says so in `tiers`:
// the step after it must refill.
static_assert(2 * kSplitStepIndexBits <= 32);
template <bool Checked, bool Refilled>
inline std::uint32_t SplitStepResiduals(BitReader& reader, const CodeWords& words, unsigned& marked,
                                        bool& tiers) {
  const auto index =
      static_cast<std::size_t>(Window(reader) >> (kWindowBits - kSplitStepIndexBits));
  marked = SplitSteps.lengths[index];
  if constexpr (Refilled) Refill<Checked>(reader, words);
  if (marked != 0) [[likely]] {
    ConsumeMarked(reader, marked);
    return SplitSteps.words[index];
  }
  if constexpr (!Refilled) Refill<Checked>(reader, words);
  tiers = true;
  return DecodeFourCodes<Checked, true>(reader, words);
}

// The residuals a split step writes: 2 with the two-codes mark, else 4 (through the tiers too).
inline unsigned SplitStepAdvance(unsigned marked) {
  return 4 - (marked >> kSplitStepTwoCodesShift) * 2;
}

// One step's residuals as the codes give them into out[0..3] (the third byte its own residual,
// not added to the first), through a split step; returns the residuals written (4 or 2).
template <bool Checked, bool Refilled>
inline unsigned DecodeResidualStep(BitReader& reader, const CodeWords& words, std::uint8_t* out,
                                   bool& tiers) {
  unsigned marked;
  const std::uint32_t residuals =
      SplitStepResiduals<Checked, Refilled>(reader, words, marked, tiers);
  std::memcpy(out, &residuals, 4);
  return SplitStepAdvance(marked);
}

// A luma code and the chroma code after it: their residuals, luma in the low byte.
template <bool Checked>
inline std::uint32_t PairIncrements(BitReader& reader, const CodeWords& words) {
  const std::uint64_t entry = StepEntry(reader);
  Refill<Checked>(reader, words);
  if (const unsigned length = entry >> kStepPairLengthShift & 63; length != 0) {
    Consume(reader, length);
    return static_cast<std::uint32_t>(entry >> 32) & 0xFFFF;
  }
  const std::uint32_t luma = DecodeLuma(reader);
  Refill<Checked>(reader, words);
  const std::uint32_t increments = luma | static_cast<std::uint32_t>(DecodeChroma(reader)) << 8;
  Refill<Checked>(reader, words);
  return increments;
}

// A luma code and the chroma code after it: the two bytes of out, values packed.
template <bool Checked>
inline void DecodeLastPair(BitReader& reader, const CodeWords& words, std::uint32_t& values,
                           std::uint8_t* out) {
  std::uint32_t increments = PairIncrements<Checked>(reader, words);
  increments |= (increments & 0xFF) << 16;
  const std::uint32_t written = AddBytes(values, increments);
  out[0] = static_cast<std::uint8_t>(written);
  out[1] = static_cast<std::uint8_t>(written >> 8);
  values = ValuesAfterStep(written, 16u << kStepTurnShift);
}

// The running values before a group: the last Y, and the last values of the chroma component
// at the group's offset + 1 and of the one at + 3.
struct GroupValues {
  std::uint8_t y;
  std::uint8_t first;
  std::uint8_t second;
};

// Decodes `groups` groups into out[0], out[1], ... as running values (each residual added to
// the value before it of its component), the values in a register: the byte stores may alias
// anything and would otherwise reload them after each store. The buffer is refilled before
// (its top bits cover an entry's index) and after. Steps inside the index go two to a refill;
// none of the steps takes a branch that goes either way often on natural pictures (one in
// seven groups of four codes does not fit the index, but nearly every first two codes do).
// Unchecked, a group takes at most 86 bits, and a refill reads less than 128 bits past the bit
// it is made at.
template <bool Checked>
inline void DecodeGroupValuesInLoop(std::uint8_t* out, std::size_t groups, BitReader& state,
                                    const CodeWords& shared_words, GroupValues& group_values) {
  // Unchecked reads use only the data pointer, kept in a register; checked reads (the last
  // groups of a frame) go through the shared words.
  const CodeWords local{shared_words.data, 0, 0};
  const CodeWords& words = Checked ? shared_words : local;
  BitReader reader = state;
  std::uint32_t values = PackValues(group_values.y, group_values.first, group_values.second);
  std::uint8_t* const end = out + groups * 4;
  while (end - out >= 4) {
    bool tiers = false;
    out += DecodeStep<Checked, true>(reader, words, values, out, tiers);
    if (tiers || end - out < 4) continue;
    out += DecodeStep<Checked, false>(reader, words, values, out, tiers);
  }
  if (out != end) DecodeLastPair<Checked>(reader, words, values, out);
  Refill<Checked>(reader, words);
  state = reader;
  group_values = {static_cast<std::uint8_t>(values), static_cast<std::uint8_t>(values >> 8),
                  static_cast<std::uint8_t>(values >> 24)};
}

// Sixteen bytes of a frame, from a group's first.
using FrameBytes16 = std::uint8_t __attribute__((vector_size(16)));
using FrameWords4 = std::uint32_t __attribute__((vector_size(16)));

// Adds to each lane of x the byte kShift lanes before it (0 before the first), masked by
// lanes. (By reference: a 32-bit build without SSE would pass vectors differently.)
template <int kShift, int... k>
inline void AddBytesBefore(FrameBytes16& x, const FrameBytes16& lanes,
                           std::integer_sequence<int, k...>) {
  const FrameBytes16 zero{};
  x += __builtin_shufflevector(zero, x, (k < kShift ? 0 : 16 + k - kShift)...) & lanes;
}

// Turns the residuals of whole groups at out (bytes a multiple of 4) into running values,
// in place: each Y is the Y two bytes before plus its residual, each U or V the value four
// bytes before plus its. Sixteen bytes at a time: the sums inside them in three shifted adds
// (the Y lanes first take the Y lane two before them, then every lane the lanes 4 and 8
// before), then the last values of the sixteen before.
inline void AddRunningValues(std::uint8_t* out, std::size_t bytes, GroupValues& group_values) {
  const FrameBytes16 luma_lanes{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0,
                                0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  const FrameBytes16 all_lanes = luma_lanes | ~luma_lanes;
  // The last values in every group's lanes, made as words (bytes put in one at a time would
  // go through memory).
  const std::uint32_t last_word =
      PackValues(group_values.y, group_values.first, group_values.second);
  const FrameWords4 last_words{last_word, last_word, last_word, last_word};
  FrameBytes16 last;
  std::memcpy(&last, &last_words, 16);
  std::size_t i = 0;
  for (; bytes - i >= 16; i += 16) {
    FrameBytes16 x;
    std::memcpy(&x, out + i, 16);
    constexpr auto kLanes = std::make_integer_sequence<int, 16>{};
    AddBytesBefore<2>(x, luma_lanes, kLanes);
    AddBytesBefore<4>(x, all_lanes, kLanes);
    AddBytesBefore<8>(x, all_lanes, kLanes);
    // The sums of the last group in every lane, its Y (byte 2) also in byte 0 (four-byte
    // lanes, as bytes would have no shuffle on SSE2): what the sixteen add to the last values.
    // Taken before the last values are added, so that one add carries from one sixteen to the
    // next.
    FrameWords4 group;
    std::memcpy(&group, &x, 16);
    group = __builtin_shufflevector(group, group, 3, 3, 3, 3);
    group = (group & 0xFFFFFF00u) | (group >> 16 & 0xFFu);
    FrameBytes16 carry;
    std::memcpy(&carry, &group, 16);
    x += last;
    std::memcpy(out + i, &x, 16);
    last += carry;
  }
  GroupValues values{last[0], last[1], last[3]};
  for (; i < bytes; i += 4) {
    out[i] = values.y = static_cast<std::uint8_t>(values.y + out[i]);
    out[i + 1] = values.first = static_cast<std::uint8_t>(values.first + out[i + 1]);
    out[i + 2] = values.y = static_cast<std::uint8_t>(values.y + out[i + 2]);
    out[i + 3] = values.second = static_cast<std::uint8_t>(values.second + out[i + 3]);
  }
  group_values = values;
}

// Bytes of residuals decoded before they are made running values: they stay in L1.
inline constexpr std::size_t kResidualBlockBytes = 4096;

// Decodes `groups` groups into out[0], out[1], ... as running values (each residual added to
// the value before it of its component). With 64-bit registers the code loop writes only the
// residuals, a block at a time, and AddRunningValues adds them up after it: the running values
// are no chain of the code loop. With 32-bit registers (generic vectors may be bytes there)
// the loop keeps the values in a register. The buffer is refilled before (its top bits cover
// an entry's index) and after. Steps inside the index go two to a refill; none of the steps
// takes a branch that goes either way often on natural pictures (one in seven groups of four
// codes does not fit the index, but nearly every first two codes do). Unchecked, a group takes
// at most 86 bits, and a refill reads less than 128 bits past the bit it is made at.
template <bool Checked, bool kValuesInLoop = !kWideRegisters>
inline void DecodeGroupValues(std::uint8_t* out, std::size_t groups, BitReader& state,
                              const CodeWords& shared_words, GroupValues& group_values) {
  if constexpr (kValuesInLoop) {
    DecodeGroupValuesInLoop<Checked>(out, groups, state, shared_words, group_values);
  } else {
    const CodeWords local{shared_words.data, 0, 0};
    const CodeWords& words = Checked ? shared_words : local;
    BitReader reader = state;
    std::uint8_t* const end = out + groups * 4;
    // Residuals from `added` on are not running values yet.
    std::uint8_t* added = out;
    // Whole blocks: rounds of at most two steps, at most 8 bytes a round, so the block's
    // rounds stay inside the kResidualBlockBytes + 4 bytes left.
    while (static_cast<std::size_t>(end - out) > kResidualBlockBytes + 4) {
      for (std::size_t rounds = kResidualBlockBytes / 8; rounds != 0; --rounds) {
        bool tiers = false;
        out += DecodeResidualStep<Checked, true>(reader, words, out, tiers);
        if (tiers) continue;
        out += DecodeResidualStep<Checked, false>(reader, words, out, tiers);
      }
      const std::size_t bytes = static_cast<std::size_t>(out - added) & ~std::size_t{3};
      AddRunningValues(added, bytes, group_values);
      added += bytes;
    }
    while (end - out >= 4) {
      bool tiers = false;
      out += DecodeResidualStep<Checked, true>(reader, words, out, tiers);
      if (tiers || end - out < 4) continue;
      out += DecodeResidualStep<Checked, false>(reader, words, out, tiers);
    }
    if (out != end) {
      const std::uint32_t pair = PairIncrements<Checked>(reader, words);
      out[0] = static_cast<std::uint8_t>(pair);
      out[1] = static_cast<std::uint8_t>(pair >> 8);
    }
    AddRunningValues(added, static_cast<std::size_t>(end - added), group_values);
    Refill<Checked>(reader, words);
    state = reader;
  }
}

// Bits consumed from the first code bit: every loaded bit but the valid ones still in the
// buffer.
inline std::uint64_t Consumed(const BitReader& reader) {
  return static_cast<std::uint64_t>(reader.next) * 32 - static_cast<std::uint64_t>(reader.valid);
}

// A reader standing at bit `position` of the code words (counted from the first code bit),
// refilled, with at least 32 valid bits.
inline BitReader ReaderAt(const CodeWords& words, std::uint64_t position) {
  BitReader reader{{}, 0, static_cast<std::size_t>(position / 32)};
  Refill<true>(reader, words);
  if (const unsigned skipped = static_cast<unsigned>(position % 32); skipped != 0) {
    Consume(reader, skipped);
  }
  Refill<true>(reader, words);
  return reader;
}

// The code words of compressed_size bytes of compressed data (at least 4).
CodeWords CodeWordsOf(const std::uint8_t* compressed, std::size_t compressed_size);

// Decodes the bytes at offsets begin, begin + 1, ... below n of destination (begin and n
// multiples of 4, begin at least 4) from the reader, predicting from the bytes before begin.
void DecodeGroupsToEnd(std::uint8_t* destination, std::size_t begin, std::size_t n,
                       BitReader& reader, const CodeWords& words);
// The same with the running values kept in the code loop at either register width (the
// 32-bit shape): the benchmarks compare the two.
void DecodeGroupsToEndValuesInLoop(std::uint8_t* destination, std::size_t begin, std::size_t n,
                                   BitReader& reader, const CodeWords& words);
