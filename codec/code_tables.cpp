// SPDX-License-Identifier: BSD-2-Clause
// The code tables as data, and the decoder tiers built from them at compile time.
#include "codec/code_tables.h"

#include <algorithm>

namespace {

// Fills a k-bit tier of Size entries: every code of length L <= k owns the 2^(k - L) indices
// that begin with it; indices past Size are the part of the tier no window reaches.
template <std::size_t Size>
constexpr std::array<CodeEntry, Size> BuildTier(const ResidualCodeTable& table, int k) {
  // Zero entries remain wherever no code of length at most k applies. In the 12-bit luma tier
  // indices 0..14 stay empty: windows that begin so lie below 0x00F00000, and DecodeLuma looks
  // those up in the 17-bit tier. An empty entry has length 0, so consuming it would not move the
  // reader.
  std::array<CodeEntry, Size> tier{};
  for (int r = 0; r < 256; ++r) {
    const int length = table.length[r];
    // k bits cannot tell a longer code apart, and k - length would be a negative shift count. Such
    // codes are found in a wider tier; the last tiers, 17 and 26 bits, hold the longest lengths of
    // their tables and skip nothing.
    if (length > k) continue;
    // The code's top k bits are the first index it owns. Luma residual 0 has the 2-bit code
    // 0xC0000000: with k = 9 it starts at 384 and owns 2^7 = 128 indices, 384..511.
    const std::uint32_t first = table.code[r] >> (32 - k);
    const std::uint32_t count = 1u << (k - length);
    // The bound on Size matters for tiers smaller than 2^k. In the 12-bit luma tier residual 0
    // would start at index 3072, past the 512 entries, so the loop makes no pass for it.
    for (std::uint32_t index = first; index < first + count && index < Size; ++index) {
      tier[index] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(r)};
    }
  }
  return tier;
}

// The threshold of a tier is the left-aligned smallest code of length at most k.
constexpr std::uint32_t SmallestCode(const ResidualCodeTable& table, int k) {
  // Starts above every code of both tables, so the first code that is short enough replaces it.
  std::uint32_t smallest = 0xFFFFFFFFu;
  for (int r = 0; r < 256; ++r) {
    // Left-aligned codes compare as numbers in the same way as the reader's window. A window at or
    // above the result begins with a code of at most k bits, provided that all longer codes lie
    // below it, as they do in both tables for the tier widths used.
    if (table.length[r] <= k && table.code[r] < smallest) smallest = table.code[r];
  }
  return smallest;
}

constexpr std::array<std::uint32_t, 256> PackCodes(const ResidualCodeTable& table) {
  std::array<std::uint32_t, 256> packed{};
  for (std::size_t r = 0; r < 256; ++r) {
    const std::uint32_t length = table.length[r];
    // The code moves down to the low end, then up to leave room for its length: luma residual 2,
    // code 101 in binary, becomes 5 << kPackedLengthBits | 3. The longest chroma codes have 26
    // bits, which leaves six bits of the word for the length. A length of 0 would shift by 32,
    // which is undefined, so each residual needs a code.
    packed[r] = (table.code[r] >> (32 - length)) << kPackedLengthBits | length;
  }
  return packed;
}

// Every k-bit index that begins with a luma code and a chroma code names both; when a second
// such pair follows inside the index, the entry is a step of all four.
template <int K>
constexpr std::array<std::uint64_t, 1u << K> BuildSteps(const ResidualCodeTable& luma,
                                                        const ResidualCodeTable& chroma) {
  // Per index: the pair's length (0: none inside the index), luma and chroma residual.
  struct PairCodes {
    int length;
    std::uint64_t luma;
    std::uint64_t chroma;
  };
  std::array<PairCodes, 1u << K> pairs{};
  for (int y = 0; y < 256; ++y) {
    for (int c = 0; c < 256; ++c) {
      const int length = luma.length[y] + chroma.length[c];
      // Pairs longer than the index keep length 0 in their places; the reader then decodes them
      // through the tiers. This also keeps the shifts by K - length below from going negative.
      if (length > K) continue;
      // The two codes end to end, right-aligned, luma first as in the stream. Luma 0 and chroma 0
      // are both 11 in binary, which gives 1111 with length 4.
      const std::uint32_t both = (luma.code[y] >> (32 - luma.length[y])) << chroma.length[c] |
                                 chroma.code[c] >> (32 - chroma.length[c]);
      // The pair owns every index that begins with it: for K = 12, the pair 1111 owns
      // 0xF00..0xFFF. Both tables have to be prefix codes, or a later pair would overwrite the
      // entries of an earlier one.
      for (std::uint32_t index = both << (K - length), last = index + (1u << (K - length));
           index < last; ++index) {
        pairs[index] = {length, static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(c)};
      }
    }
  }
  // The second pair begins where the first ends: its entry, for the index bits moved up (zeros
  // below), tells whether it too lies inside the index.
  std::array<std::uint64_t, 1u << K> steps{};
  for (std::uint32_t index = 0; index < steps.size(); ++index) {
    const PairCodes first = pairs[index];
    // The entry for an index without a whole pair: both lengths 0, which sends the reader to the
    // tiers, but an advance of 4 and no turn. DecodeStep takes the advance and the turn from the
    // entry even after DecodeFourCodes, which always yields four residuals.
    steps[index] = std::uint64_t{4} << kStepAdvanceShift;
    if (first.length == 0) continue;
    const std::uint64_t pair_length = static_cast<std::uint64_t>(first.length);
    // The mask drops the first pair's bits, which the shift moved past bit K - 1.
    const PairCodes second = pairs[(index << first.length) & ((1u << K) - 1)];
    const int total = first.length + second.length;
    // A pair found with the help of the zeros shifted in is no real match, since the stream bits
    // there are unknown. For K = 12 and a first pair of 4 bits, 8 real bits remain: a second pair
    // of 8 bits counts, one of 9 makes a total of 13 and is turned down.
    if (second.length != 0 && total <= K) {
      // ORed onto the advance of 4 set above. The pair's own length is kept beside the total
      // because PairIncrements may take just the first two codes of a four-code entry. The third
      // byte is the sum of both luma residuals, as AddBytes adds it to the Y before the step:
      // residuals 3 and 255 (that is, -1) give 2.
      steps[index] |= static_cast<std::uint64_t>(total) | pair_length << kStepPairLengthShift |
                      (first.luma | first.chroma << 8 | ((first.luma + second.luma) & 0xFF) << 16 |
                       second.chroma << 24)
                          << 32;
    } else {
      // Assigned, not ORed, since 2 ORed onto the advance of 4 would read as 6. The luma residual
      // is repeated in the third byte, from which ValuesAfterStep takes the last Y. The fourth
      // byte is 0, so the other chroma component passes through unchanged, and the turn by 16 bits
      // then makes it the next one to be added to.
      steps[index] = pair_length | pair_length << kStepPairLengthShift |
                     std::uint64_t{16} << kStepTurnShift | std::uint64_t{2} << kStepAdvanceShift |
                     (first.luma | first.chroma << 8 | first.luma << 16) << 32;
    }
  }
  return steps;
}

// The split steps from the steps of the same index: the length with the two-codes mark, and
// the residuals (the steps' third byte is the first and third residual together).
template <std::size_t Size>
constexpr std::array<std::uint8_t, Size> SplitLengthsOf(
    const std::array<std::uint64_t, Size>& steps) {
  std::array<std::uint8_t, Size> lengths{};
  for (std::size_t index = 0; index < Size; ++index) {
    const std::uint64_t step = steps[index];
    // A length of 0 has to stay a whole byte of 0, for SplitStepResiduals tests the marked byte to
    // choose the tiers, and SplitStepAdvance makes 4 of it.
    const std::uint64_t length = step & 63;
    const bool two_codes = length != 0 && (step >> kStepAdvanceShift & 0xFF) == 2;
    // The mark is bit 6, worth 64: two codes of 4 bits together give 68. ConsumeMarked relies on
    // this, as 64 vanishes modulo 64: with 40 valid bits, (40 - 68) & 63 is 36, the same as 40 -
    // 4.
    lengths[index] =
        static_cast<std::uint8_t>(length | (two_codes ? 1u : 0u) << kSplitStepTwoCodesShift);
  }
  return lengths;
}

template <std::size_t Size>
constexpr std::array<std::uint32_t, Size> SplitWordsOf(
    const std::array<std::uint64_t, Size>& steps) {
  std::array<std::uint32_t, Size> split{};
  for (std::size_t index = 0; index < Size; ++index) {
    const auto increments = static_cast<std::uint32_t>(steps[index] >> 32);
    // Takes the first luma residual back out of the sum. Bytes 3 and 2 give (2 - 3) & 0xFF = 255,
    // the second residual of the example 3 and 255. The bits above the low byte do not disturb the
    // difference, as borrows only move upwards. A two-code entry gets 0 here.
    const std::uint32_t third = ((increments >> 16) - increments) & 0xFF;
    // AddRunningValues adds to each Y the one two bytes before it, so a third byte left as the sum
    // would count the first residual twice.
    split[index] = (increments & 0xFF00FFFFu) | third << 16;
  }
  return split;
}

template <std::size_t Total, std::size_t... Sizes>
constexpr std::array<CodeEntry, Total> Concatenate(const std::array<CodeEntry, Sizes>&... tiers) {
  std::array<CodeEntry, Total> block{};
  // Where the next tier begins. The fold runs from left to right, so the order of the arguments
  // fixes the offsets that the reader computes.
  std::size_t at = 0;
  ((std::copy(tiers.begin(), tiers.end(), block.begin() + at), at += Sizes), ...);
  return block;
}

}  // namespace

// Lengths, then left-aligned codes, indexed by residual.
// clang-format off
constexpr ResidualCodeTable LumaTable = {
    {
         2,  4,  3,  5,  5,  7,  7,  7,  7,  8,  8,  8,  8,  8,  8,  8,  // 0..15
         9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  // 16..31
        10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // 32..47
        10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11,  // 48..63
        11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12,  // 64..79
        12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13,  // 80..95
        13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14,  // 96..111
        14, 15, 15, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16,  // 112..127
        16, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17,  // 128..143
        17, 17, 17, 17, 17, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 15,  // 144..159
        15, 15, 15, 15, 15, 14, 14, 14, 14, 14, 14, 13, 13, 13, 13, 13,  // 160..175
        13, 12, 12, 12, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11, 11, 11,  // 176..191
        10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // 192..207
        10, 10, 10, 10, 10,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  // 208..223
         9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  8,  8,  8,  8,  // 224..239
         8,  8,  8,  8,  7,  7,  7,  7,  7,  7,  6,  6,  5,  5,  4,  4,  // 240..255
    },
    {
        0xC0000000, 0x90000000, 0xA0000000, 0x60000000, 0x50000000, 0x46000000, 0x40000000, 0x3A000000,  // 0..7
        0x36000000, 0x32000000, 0x30000000, 0x2D000000, 0x2C000000, 0x29000000, 0x27000000, 0x25000000,  // 8..15
        0x24800000, 0x23000000, 0x22000000, 0x20800000, 0x20000000, 0x1E800000, 0x1D000000, 0x1C000000,  // 16..23
        0x1A800000, 0x19000000, 0x18800000, 0x17000000, 0x16000000, 0x14800000, 0x13000000, 0x12000000,  // 24..31
        0x11000000, 0x10400000, 0x0FC00000, 0x0F400000, 0x0E800000, 0x0DC00000, 0x0D400000, 0x0CC00000,  // 32..39
        0x0C000000, 0x0B800000, 0x0B400000, 0x0AC00000, 0x0A400000, 0x09C00000, 0x09800000, 0x09000000,  // 40..47
        0x08C00000, 0x08400000, 0x08000000, 0x07800000, 0x07400000, 0x06C00000, 0x06800000, 0x06400000,  // 48..55
        0x06000000, 0x05E00000, 0x05C00000, 0x05800000, 0x05600000, 0x05200000, 0x05000000, 0x04E00000,  // 56..63
        0x04A00000, 0x04800000, 0x04600000, 0x04400000, 0x04000000, 0x03E00000, 0x03C00000, 0x03800000,  // 64..71
        0x03600000, 0x03400000, 0x03000000, 0x02E00000, 0x02C00000, 0x02800000, 0x02600000, 0x02500000,  // 72..79
        0x02300000, 0x02200000, 0x02100000, 0x01F00000, 0x01E00000, 0x01D00000, 0x01B00000, 0x01A00000,  // 80..87
        0x01800000, 0x01700000, 0x01500000, 0x01400000, 0x01200000, 0x01100000, 0x00F00000, 0x00E80000,  // 88..95
        0x00D80000, 0x00D00000, 0x00C00000, 0x00B00000, 0x00A80000, 0x00980000, 0x00880000, 0x00800000,  // 96..103
        0x00700000, 0x00680000, 0x00640000, 0x005C0000, 0x00540000, 0x004C0000, 0x00480000, 0x00400000,  // 104..111
        0x003C0000, 0x00360000, 0x00320000, 0x002E0000, 0x002A0000, 0x00260000, 0x00220000, 0x00200000,  // 112..119
        0x001C0000, 0x001A0000, 0x00190000, 0x00170000, 0x00150000, 0x00120000, 0x00110000, 0x000E0000,  // 120..127
        0x000C0000, 0x00088000, 0x00098000, 0x00068000, 0x00020000, 0x00048000, 0x00010000, 0x00058000,  // 128..135
        0x00008000, 0x00038000, 0x00040000, 0x00000000, 0x00080000, 0x00018000, 0x00070000, 0x00030000,  // 136..143
        0x00060000, 0x00050000, 0x00028000, 0x00078000, 0x00090000, 0x000B0000, 0x000A0000, 0x000D0000,  // 144..151
        0x000F0000, 0x00100000, 0x00130000, 0x00140000, 0x00160000, 0x00180000, 0x001B0000, 0x001E0000,  // 152..159
        0x00240000, 0x00280000, 0x002C0000, 0x00300000, 0x00340000, 0x00380000, 0x00440000, 0x00500000,  // 160..167
        0x00580000, 0x00600000, 0x006C0000, 0x00780000, 0x00900000, 0x00A00000, 0x00B80000, 0x00C80000,  // 168..175
        0x00E00000, 0x01000000, 0x01300000, 0x01600000, 0x01900000, 0x01C00000, 0x02000000, 0x02400000,  // 176..183
        0x02A00000, 0x03200000, 0x03A00000, 0x04200000, 0x04C00000, 0x05400000, 0x05A00000, 0x06200000,  // 184..191
        0x07000000, 0x07C00000, 0x08800000, 0x09400000, 0x0A000000, 0x0A800000, 0x0B000000, 0x0BC00000,  // 192..199
        0x0C400000, 0x0C800000, 0x0D000000, 0x0D800000, 0x0E000000, 0x0E400000, 0x0EC00000, 0x0F000000,  // 200..207
        0x0F800000, 0x10000000, 0x10800000, 0x10C00000, 0x11400000, 0x11800000, 0x12800000, 0x13800000,  // 208..215
        0x14000000, 0x15000000, 0x15800000, 0x16800000, 0x17800000, 0x18000000, 0x19800000, 0x1A000000,  // 216..223
        0x1B000000, 0x1B800000, 0x1C800000, 0x1D800000, 0x1E000000, 0x1F000000, 0x1F800000, 0x21000000,  // 224..231
        0x21800000, 0x22800000, 0x23800000, 0x24000000, 0x26000000, 0x28000000, 0x2A000000, 0x2B000000,  // 232..239
        0x2E000000, 0x2F000000, 0x31000000, 0x33000000, 0x34000000, 0x38000000, 0x3C000000, 0x3E000000,  // 240..247
        0x42000000, 0x44000000, 0x48000000, 0x4C000000, 0x58000000, 0x68000000, 0x70000000, 0x80000000,  // 248..255
    },
};

// Residuals count modulo 256, so 255 stands for -1: 0, 1 and 255 have the three 2-bit codes 11, 01
// and 10, while 64..202 all take 26 bits. A length and its code belong together; changing one
// alone breaks the prefix property that the builders need.
constexpr ResidualCodeTable ChromaTable = {
    {
         2,  2,  4,  5,  6,  7,  8,  9, 11, 11, 12, 12, 13, 13, 14, 14,  // 0..15
        14, 15, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 17, 17, 18, 18,  // 16..31
        19, 19, 20, 20, 21, 21, 22, 22, 22, 23, 23, 23, 23, 23, 24, 25,  // 32..47
        24, 24, 25, 25, 24, 25, 25, 26, 26, 26, 26, 25, 26, 25, 26, 26,  // 48..63
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 64..79
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 80..95
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 96..111
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 112..127
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 128..143
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 144..159
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 160..175
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,  // 176..191
        26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 25, 24, 26, 25, 26,  // 192..207
        25, 24, 24, 24, 24, 24, 23, 23, 23, 22, 22, 22, 22, 22, 22, 21,  // 208..223
        21, 21, 21, 21, 21, 21, 20, 20, 20, 19, 19, 18, 18, 17, 16, 16,  // 224..239
        15, 15, 14, 14, 13, 13, 12, 11, 11,  9,  8,  7,  6,  5,  4,  2,  // 240..255
    },
    {
        0xC0000000, 0x40000000, 0x20000000, 0x10000000, 0x08000000, 0x04000000, 0x03000000, 0x01800000,  // 0..7
        0x00E00000, 0x00A00000, 0x00700000, 0x00500000, 0x00400000, 0x00300000, 0x002C0000, 0x00240000,  // 8..15
        0x001C0000, 0x001A0000, 0x00160000, 0x00140000, 0x00120000, 0x00100000, 0x000E0000, 0x000A0000,  // 16..23
        0x00090000, 0x00070000, 0x00060000, 0x00040000, 0x00038000, 0x00028000, 0x00020000, 0x0001C000,  // 24..31
        0x00016000, 0x00010000, 0x0000D000, 0x0000B000, 0x00009800, 0x00007800, 0x00005800, 0x00005C00,  // 32..39
        0x00005000, 0x00004200, 0x00004000, 0x00003800, 0x00003600, 0x00003A00, 0x00003300, 0x00002680,  // 40..47
        0x00002B00, 0x00002D00, 0x00002600, 0x00002880, 0x00002E00, 0x00002900, 0x00002580, 0x00000DC0,  // 48..55
        0x00000E00, 0x00002400, 0x00000E80, 0x00002800, 0x00000F00, 0x00002500, 0x000024C0, 0x00000FC0,  // 56..63
        0x000023C0, 0x00001040, 0x00001080, 0x000010C0, 0x00001100, 0x00001140, 0x00001180, 0x000011C0,  // 64..71
        0x00001200, 0x00001240, 0x00001280, 0x000012C0, 0x00001300, 0x00001340, 0x00001380, 0x000013C0,  // 72..79
        0x00001400, 0x00001440, 0x00001480, 0x000014C0, 0x00001500, 0x00001540, 0x00001580, 0x000015C0,  // 80..87
        0x00001600, 0x00001640, 0x00001680, 0x000016C0, 0x000006C0, 0x00000780, 0x00000540, 0x00000580,  // 88..95
        0x00000440, 0x00000380, 0x00000140, 0x00000180, 0x00001900, 0x00000D80, 0x00000BC0, 0x00000C80,  // 96..103
        0x00000CC0, 0x00000D40, 0x00001A80, 0x00001AC0, 0x00001B00, 0x00001B40, 0x00001B80, 0x00001BC0,  // 104..111
        0x00001C00, 0x00001C40, 0x00001C80, 0x00001CC0, 0x00000100, 0x00001D40, 0x00001D80, 0x00001700,  // 112..119
        0x00001780, 0x00001E40, 0x00001E80, 0x000000C0, 0x00001F00, 0x000019C0, 0x00000080, 0x00000040,  // 120..127
        0x00000000, 0x00002040, 0x00002080, 0x000020C0, 0x00001E00, 0x00001DC0, 0x00001F80, 0x00001F40,  // 128..135
        0x00002200, 0x00002240, 0x00002280, 0x000022C0, 0x00002300, 0x00002340, 0x00002380, 0x00002180,  // 136..143
        0x000021C0, 0x00002100, 0x00002140, 0x00001A00, 0x00001000, 0x00001940, 0x00000F80, 0x00000E40,  // 144..151
        0x00001980, 0x000017C0, 0x00001740, 0x00000EC0, 0x00000F40, 0x00000700, 0x00001840, 0x00001800,  // 152..159
        0x00000D00, 0x00000C40, 0x00000C00, 0x00000740, 0x00000800, 0x00000640, 0x00000600, 0x00000B80,  // 160..167
        0x000005C0, 0x00001880, 0x00000B40, 0x00000B00, 0x00000AC0, 0x00000500, 0x00000A80, 0x00000A40,  // 168..175
        0x000004C0, 0x00000480, 0x000018C0, 0x00000A00, 0x000003C0, 0x000009C0, 0x00000980, 0x00000400,  // 176..183
        0x00000340, 0x00000300, 0x000002C0, 0x00000940, 0x00000280, 0x00000240, 0x00000200, 0x00000900,  // 184..191
        0x000001C0, 0x00002000, 0x00001FC0, 0x00001A40, 0x00001EC0, 0x00001D00, 0x000008C0, 0x00000880,  // 192..199
        0x00000840, 0x00002440, 0x000007C0, 0x00002780, 0x00002A00, 0x00002480, 0x00002700, 0x00000680,  // 200..207
        0x00002980, 0x00003000, 0x00003100, 0x00003200, 0x00002C00, 0x00002F00, 0x00003400, 0x00003E00,  // 208..215
        0x00003C00, 0x00004800, 0x00004400, 0x00004C00, 0x00005400, 0x00006000, 0x00006400, 0x00006800,  // 216..223
        0x00007000, 0x00008000, 0x00008800, 0x00009000, 0x0000A000, 0x0000A800, 0x0000C000, 0x0000E000,  // 224..231
        0x0000F000, 0x00012000, 0x00014000, 0x00018000, 0x00024000, 0x00030000, 0x00050000, 0x00080000,  // 232..239
        0x000C0000, 0x00180000, 0x00200000, 0x00280000, 0x00380000, 0x00480000, 0x00600000, 0x00800000,  // 240..247
        0x00C00000, 0x01000000, 0x02000000, 0x06000000, 0x0C000000, 0x18000000, 0x30000000, 0x80000000,  // 248..255
    },
};
// clang-format on

static_assert(SmallestCode(LumaTable, kLumaTiers[0].index_bits) == kLumaTiers[0].threshold);
// The reader picks a tier by these thresholds alone, so a table change that moved one without the
// header would select wrong entries. The last tier needs no threshold: it takes whatever lies
// below the one before.
static_assert(SmallestCode(LumaTable, kLumaTiers[1].index_bits) == kLumaTiers[1].threshold);
// The three chroma thresholds come out as 0x01000000 (residual 249), 0x00040000 (residual 27) and
// 0x00003400 (residual 214).
static_assert(SmallestCode(ChromaTable, kChromaTiers[0].index_bits) == kChromaTiers[0].threshold);
static_assert(SmallestCode(ChromaTable, kChromaTiers[1].index_bits) == kChromaTiers[1].threshold);
static_assert(SmallestCode(ChromaTable, kChromaTiers[2].index_bits) == kChromaTiers[2].threshold);

constexpr std::array<CodeEntry, 512> LumaTier9 = BuildTier<512>(LumaTable, 9);
// 512 entries suffice for 12 bits, since windows that come here lie below 0x11800000 and their
// index is at most 279.
constexpr std::array<CodeEntry, 512> LumaTier12 = BuildTier<512>(LumaTable, 12);
// Windows here lie below 0x00F00000, so the 17-bit index is at most 479.
constexpr std::array<CodeEntry, 512> LumaTier17 = BuildTier<512>(LumaTable, 17);
constexpr std::array<CodeEntry, 512> ChromaTier9 = BuildTier<512>(ChromaTable, 9);
// Below 0x01000000 the 16-bit index is at most 255, which fills the 256 entries exactly.
constexpr std::array<CodeEntry, 256> ChromaTier16 = BuildTier<256>(ChromaTable, 16);
// Below 0x00040000 the 23-bit index is at most 511.
constexpr std::array<CodeEntry, 512> ChromaTier23 = BuildTier<512>(ChromaTable, 23);
// Below 0x00003400 the 26-bit index is at most 207.
constexpr std::array<CodeEntry, 256> ChromaTier26 = BuildTier<256>(ChromaTable, 26);

constexpr std::array<std::uint32_t, 256> LumaPackedCodes = PackCodes(LumaTable);
constexpr std::array<std::uint32_t, 256> ChromaPackedCodes = PackCodes(ChromaTable);
// The tiers start at 0, 512 and 1024, the 512 * (past9 + past12) of DecodeLuma.
constexpr std::array<CodeEntry, 1536> LumaTierBlock =
    Concatenate<1536>(LumaTier9, LumaTier12, LumaTier17);
// The tiers start at 0, 512, 768 and 1280. DecodeChroma reaches the last one as 512 + 256 + 512,
// so neither the sizes nor the order can change without its factors.
constexpr std::array<CodeEntry, 1536> ChromaTierBlock =
    Concatenate<1536>(ChromaTier9, ChromaTier16, ChromaTier23, ChromaTier26);
constexpr std::array<std::uint64_t, 1u << kStepIndexBits> LumaChromaSteps =
    BuildSteps<kStepIndexBits>(LumaTable, ChromaTable);

namespace {
// The combined entries at the split steps' own index width, an intermediate form from which both
// split tables are derived.
constexpr std::array<std::uint64_t, 1u << kSplitStepIndexBits> kSplitSteps =
    BuildSteps<kSplitStepIndexBits>(LumaTable, ChromaTable);
// Every length fits below the two-codes mark.
static_assert(kSplitStepIndexBits <= static_cast<int>(kSplitStepLengthMask) &&
              kSplitStepLengthMask + 1 == 1u << kSplitStepTwoCodesShift);
}  // namespace

// Both arrays come from the same entries and share one index, so a length and its residual word
// always describe the same codes.
constexpr SplitStepTables SplitSteps = {SplitLengthsOf(kSplitSteps), SplitWordsOf(kSplitSteps)};
