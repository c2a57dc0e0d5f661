// SPDX-License-Identifier: BSD-2-Clause
// The two residual prefix codes of the compressed format and the decoder's lookup tiers.
//
// A residual is a byte difference mod 256. Y bytes use LumaTable (lengths 2..17), U and V bytes
// ChromaTable (lengths 2..26). Both are complete canonical prefix codes, longest codes first:
// the first code is all zeros at the longest length and each following code in ascending order
// is the previous one plus one, shifted right by how much shorter it is. They are part of the
// format: a single differing code breaks every stored frame. Encoder and decoder read only these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct ResidualCodeTable {
  std::uint8_t length[256];  // code length in bits, indexed by residual
  std::uint32_t code[256];   // the code left-aligned: first bit in bit 31, zeros below
};

extern const ResidualCodeTable LumaTable;
extern const ResidualCodeTable ChromaTable;

inline constexpr int kLumaMaxCodeLength = 17;
inline constexpr int kChromaMaxCodeLength = 26;

// Decoding. A 32-bit window w holds the next stream bits, first bit in bit 31. A code of length
// at most k begins the window exactly when w >= threshold(k), the left-aligned smallest code of
// length at most k. The decoder tests the tiers from the shortest k up and reads the entry at
// index w >> (32 - k) of the first tier whose threshold w reaches (the last tier's is 0). Each
// entry whose k-bit index begins with a code of length at most k holds that code's length and
// residual; an entry whose index begins with no such code is (0, 0) and is never reached.
struct CodeEntry {
  std::uint8_t length;
  std::uint8_t residual;
};

struct DecodeTier {
  int index_bits;           // k
  std::uint32_t threshold;  // T(k)
};

inline constexpr DecodeTier kLumaTiers[3] = {{9, 0x11800000u}, {12, 0x00F00000u}, {17, 0u}};
inline constexpr DecodeTier kChromaTiers[4] = {
    {9, 0x01000000u}, {16, 0x00040000u}, {23, 0x00003400u}, {26, 0u}};

extern const std::array<CodeEntry, 512> LumaTier9;     // index w >> 23
extern const std::array<CodeEntry, 512> LumaTier12;    // index w >> 20, w < 0x11800000
extern const std::array<CodeEntry, 512> LumaTier17;    // index w >> 15, w < 0x00F00000
extern const std::array<CodeEntry, 512> ChromaTier9;   // index w >> 23
extern const std::array<CodeEntry, 256> ChromaTier16;  // index w >> 16, w < 0x01000000
extern const std::array<CodeEntry, 512> ChromaTier23;  // index w >> 9, w < 0x00040000
extern const std::array<CodeEntry, 256> ChromaTier26;  // index w >> 6, w < 0x00003400

// Encoding: each residual's code right-aligned above its length, code << 6 | length, so one
// read gives both (the longest code, 26 bits, still fits a 32-bit word).
inline constexpr int kPackedLengthBits = 6;
extern const std::array<std::uint32_t, 256> LumaPackedCodes;
extern const std::array<std::uint32_t, 256> ChromaPackedCodes;

// The tiers of each table one after the other, shortest k first, so that a decoder can pick a
// tier by arithmetic instead of branches: the luma tiers start at entries 0, 512 and 1024, the
// chroma tiers at 0, 512, 768 and 1280.
extern const std::array<CodeEntry, 1536> LumaTierBlock;
extern const std::array<CodeEntry, 1536> ChromaTierBlock;

// Decoding steps: up to a whole group (luma, chroma, luma, chroma) with one read. The entry at
// the top kStepIndexBits bits of the stream, from any luma code on, is
//   bits 0..5    the step's length: the four codes' when they all lie inside the index, else
//                the first two codes' when they do, else 0 (the step goes through the tiers)
//   bits 8..13   the first two codes' length when they lie inside the index, else 0
//   bits 16..20  the turn of the chroma values after the step: 16 after two codes (the two
//                components change places), 0 after four
//   bits 24..31  the residuals the step writes: 4, or 2 for the first two codes only
//   bits 32..63  what the step adds to the running values, a byte each, low byte first:
//                the first residual (luma), the second (chroma), the first and the third
//                together (the second Y is predicted from the first), the fourth (chroma);
//                a step of two codes adds the first residual again and 0 in the last byte,
//                which the next step writes over. 0 when the step goes through the tiers.
inline constexpr int kStepIndexBits = 12;
inline constexpr int kStepPairLengthShift = 8;
inline constexpr int kStepTurnShift = 16;
inline constexpr int kStepAdvanceShift = 24;
extern const std::array<std::uint64_t, 1u << kStepIndexBits> LumaChromaSteps;

// Split steps, for the decoder that writes residuals and adds them up after (the one with
// 64-bit registers): the same steps from a wider index, their lengths and their residuals in
// two tables, so that the next index follows from a byte load. At the top kSplitStepIndexBits
// bits of the stream, from any luma code on:
//   lengths  the step's length as in LumaChromaSteps (0: through the tiers), plus
//            1 << kSplitStepTwoCodesShift when it takes the first two codes only
//   words    the residuals it writes, low byte first: the four codes', or the first two codes'
//            and two zeros (0 when it goes through the tiers)
inline constexpr int kSplitStepIndexBits = 13;
inline constexpr unsigned kSplitStepLengthMask = 63;
inline constexpr int kSplitStepTwoCodesShift = 6;
// Both in one record: a decoder reaches them from one address.
struct SplitStepTables {
  std::array<std::uint8_t, 1u << kSplitStepIndexBits> lengths;
  std::array<std::uint32_t, 1u << kSplitStepIndexBits> words;
};
extern const SplitStepTables SplitSteps;
