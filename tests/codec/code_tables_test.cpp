// SPDX-License-Identifier: BSD-2-Clause
// The code tables against the published code lists and their construction rule, the decoder
// tiers against theirs, and both codes read back through the decoders' reader.
#include "codec/code_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "codec/code_reader.h"

namespace {

// The code lists as published: per length, longest first, the group's first code and its
// residuals in ascending code order.
struct Group {
  int length;
  const char* first_code;
  std::vector<int> residuals;
};

// The order inside a group matters, because each residual takes the next code: in the 4-bit group
// from 0111, residual 254 gets 0111, 255 gets 1000 and 1 gets 1001. Each residual from 0 to 255
// must stand in exactly one group.
const std::vector<Group> kLumaGroups = {
    {17, "00000000000000000", {139, 136, 134, 141, 132, 146, 143, 137, 138, 133,
                               145, 135, 144, 131, 142, 147, 140, 129, 148, 130}},
    {16,
     "0000000000001010",
     {150, 149, 128, 151, 127, 152, 153, 126, 125, 154, 155, 124, 156, 123, 157, 122, 121, 158}},
    {15, "000000000001110", {120, 159, 119, 118, 160, 117, 161, 116, 162, 115, 163, 114, 164, 113}},
    {14, "00000000001110", {165, 112, 111, 166, 110, 109, 167, 108, 168, 107, 169, 106, 105, 170}},
    {13,
     "0000000001110",
     {104, 171, 103, 102, 172, 101, 173, 100, 99, 174, 98, 175, 97, 96, 176, 95}},
    {12, "000000001111", {94, 177, 93, 92, 178, 91,  90, 179, 89, 88,  180, 87,
                          86, 181, 85, 84, 83,  182, 82, 81,  80, 183, 79}},
    {11, "00000010011", {78, 77, 184, 76,  75, 74, 185, 73,  72, 71, 186, 70, 69, 68, 187, 67,
                         66, 65, 64,  188, 63, 62, 61,  189, 60, 59, 190, 58, 57, 56, 191}},
    {10, "0000011001", {55,  54,  53,  192, 52,  51,  193, 50,  49, 194, 48,  47,  195, 46, 45,
                        196, 44,  197, 43,  198, 42,  41,  199, 40, 200, 201, 39,  202, 38, 203,
                        37,  204, 205, 36,  206, 207, 35,  208, 34, 209, 33,  210, 211, 32, 212}},
    {9, "000100011", {213, 31,  214, 30,  215, 216, 29,  217, 218, 28,  219, 27,  220,
                      221, 26,  25,  222, 223, 24,  224, 225, 23,  226, 22,  227, 228,
                      21,  229, 230, 20,  19,  231, 232, 18,  233, 17,  234, 235, 16}},
    {8, "00100101", {15, 236, 14, 237, 13, 238, 239, 12, 11, 240, 241, 10, 242, 9, 243}},
    {7, "0011010", {244, 8, 245, 7, 246, 247, 6, 248, 249, 5}},
    {6, "010010", {250, 251}},
    {5, "01010", {4, 252, 3, 253}},
    {4, "0111", {254, 255, 1}},
    {3, "101", {2}},
    {2, "11", {0}},
};

// Lengths may be skipped, here 10 and 3. The 11-bit group ends at 00000000111, and (7 + 1) >> 2 =
// 2 gives 000000010, the first 9-bit code.
const std::vector<Group> kChromaGroups = {
    {26,
     "00000000000000000000000000",
     {128, 127, 126, 123, 116, 98,  99,  192, 190, 189, 188, 186, 185, 184, 97,  180, 183, 96,  177,
      176, 173, 94,  95,  168, 166, 165, 207, 92,  157, 163, 93,  202, 164, 200, 199, 198, 191, 187,
      182, 181, 179, 175, 174, 172, 171, 170, 167, 102, 162, 161, 103, 104, 160, 105, 101, 55,  56,
      151, 58,  155, 60,  156, 150, 63,  148, 65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
      76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  119, 154, 120,
      153, 159, 158, 169, 178, 100, 149, 152, 125, 147, 195, 106, 107, 108, 109, 110, 111, 112, 113,
      114, 115, 197, 117, 118, 133, 132, 121, 122, 196, 124, 135, 134, 194, 193, 129, 130, 131, 145,
      146, 143, 144, 136, 137, 138, 139, 140, 141, 142, 64,  57,  201, 205, 62}},
    {25, "0000000000000000001001010", {61, 54, 50, 47, 206, 203, 59, 51, 53, 208}},
    {24, "000000000000000000101010", {204, 48, 212, 49, 52, 213, 209, 210, 211, 46}},
    {23, "00000000000000000011010", {214, 44, 43, 45, 216, 215, 42, 41}},
    {22, "0000000000000000010001", {218, 217, 219, 40, 220, 38, 39, 221, 222}},
    {21, "000000000000000001101", {223, 224, 37, 225, 226, 227, 36, 228, 229}},
    {20, "00000000000000001011", {35, 230, 34, 231, 232}},
    {19, "0000000000000001000", {33, 233, 234, 32}},
    {18, "000000000000000110", {235, 31, 30, 236}},
    {17, "00000000000000101", {29, 237, 28}},
    {16, "0000000000000100", {27, 238, 26, 25, 239, 24}},
    {15, "000000000000101", {23, 240, 22, 21, 20, 19, 18, 241, 17}},
    {14, "00000000000111", {16, 242, 15, 243, 14}},
    {13, "0000000000110", {13, 244, 12, 245}},
    {12, "000000000101", {11, 246, 10}},
    {11, "00000000100", {247, 9, 248, 8}},
    {9, "000000010", {249, 7}},
    {8, "00000010", {250, 6}},
    {7, "0000010", {5, 251}},
    {6, "000010", {4, 252}},
    {5, "00010", {3, 253}},
    {4, "0010", {2, 254}},
    {2, "01", {1, 255, 0}},
};

// The low length bits of value, highest first: Bits(5, 4) is "0101".
std::string Bits(std::uint32_t value, int length) {
  std::string bits;
  for (int b = length - 1; b >= 0; --b) bits += ((value >> b) & 1) ? '1' : '0';
  return bits;
}

// The code of residual r as a string of '0' and '1'.
std::string CodeOf(const ResidualCodeTable& table, int r) {
  // Codes are stored from the top of the 32-bit word down. Luma residual 1 is 0x90000000 with
  // length 4, and 0x90000000 >> 28 = 9 gives "1001". The length must be at least 1, since a shift
  // by 32 is undefined.
  return Bits(table.code[r] >> (32 - table.length[r]), table.length[r]);
}

struct TableCase {
  const char* name;
  const ResidualCodeTable* table;
  const std::vector<Group>* groups;
  // The expected extremes of the code lengths, in bits.
  int shortest;
  int longest;
};

const TableCase kTables[] = {{"luma", &LumaTable, &kLumaGroups, 2, 17},
                             {"chroma", &ChromaTable, &kChromaGroups, 2, 26}};

// Derives each code from the one before it, from the longest to the shortest, and compares the
// result with both the published first codes and the table. A wrong length or a swapped pair of
// residuals therefore shows at the residual concerned.
TEST(CodeTables, CanonicalConstructionFromTheListsGivesEveryCode) {
  for (const TableCase& t : kTables) {
    SCOPED_TRACE(t.name);
    std::vector<int> seen(256, 0);
    std::uint32_t code = 0;
    int length = 0;
    bool first = true;
    for (const Group& group : *t.groups) {
      for (std::size_t i = 0; i < group.residuals.size(); ++i) {
        if (first) {
          code = 0;
        } else {
          // Add one, then drop the bits by which the new group is shorter; within a group the
          // shift is 0. The twenty 17-bit luma codes end at 19, and (19 + 1) >> 1 = 10 gives
          // 0000000000001010, where the 16-bit group begins.
          code = (code + 1) >> (length - group.length);
        }
        first = false;
        length = group.length;
        if (i == 0) {
          EXPECT_EQ(Bits(code, length), group.first_code) << "group " << length;
        }
        const int r = group.residuals[i];
        ++seen[r];
        EXPECT_EQ(t.table->length[r], length) << "residual " << r;
        EXPECT_EQ(CodeOf(*t.table, r), Bits(code, length)) << "residual " << r;
      }
    }
    // A residual listed twice or left out shows as a count other than 1; the table comparison
    // above would miss an omission.
    for (int r = 0; r < 256; ++r) EXPECT_EQ(seen[r], 1) << "residual " << r;
    // The last code of the construction is all ones.
    EXPECT_EQ(Bits(code, length), std::string(static_cast<std::size_t>(length), '1'));
  }
}

// Checks what a decoder relies on, without the lists: the bits below a code are zero, the codes
// fill the whole code space, and no code begins another.
TEST(CodeTables, CompleteLeftAlignedPrefixCodes) {
  for (const TableCase& t : kTables) {
    SCOPED_TRACE(t.name);
    std::uint64_t kraft = 0;  // sum of 2^(32 - length): exactly 2^32 for a complete code
    int shortest = 99;
    int longest = 0;
    for (int r = 0; r < 256; ++r) {
      const int length = t.table->length[r];
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
      // Asserted rather than expected, because the shift by 32 - length below is defined only for
      // lengths from 1 to 32.
      ASSERT_GE(length, 1);
      ASSERT_LE(length, 32);
      // A code of n bits owns 2^(32 - n) of the 2^32 windows, a 2-bit code for instance 2^30. The
      // full sum does not fit in 32 bits, hence the 64-bit total.
      kraft += std::uint64_t{1} << (32 - length);
      if (length < 32) {
        EXPECT_EQ(t.table->code[r] & ((1u << (32 - length)) - 1), 0u) << "residual " << r;
      }
    }
    EXPECT_EQ(kraft, std::uint64_t{1} << 32);
    EXPECT_EQ(shortest, t.shortest);
    EXPECT_EQ(longest, t.longest);
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        if (a == b) continue;
        const std::string ca = CodeOf(*t.table, a);
        const std::string cb = CodeOf(*t.table, b);
        // The comparison gives 0 just when cb starts with ca; a cb shorter than ca cannot match.
        // Both orders of a pair come up, so each code is tried as the prefix of the other.
        ASSERT_NE(cb.compare(0, ca.size(), ca), 0) << ca << " is a prefix of " << cb;
      }
    }
  }
}

// Pins a few codes as literals, apart from the lists and the construction, including the shortest
// and the all-zero longest of each table.
TEST(CodeTables, ListedCodes) {
  struct Case {
    const ResidualCodeTable* table;
    int residual;
    const char* code;
  };
  const Case cases[] = {
      {&LumaTable, 0, "11"},     {&LumaTable, 1, "1001"},
      {&LumaTable, 255, "1000"}, {&LumaTable, 254, "0111"},
      {&LumaTable, 2, "101"},    {&LumaTable, 139, "00000000000000000"},
      {&ChromaTable, 0, "11"},   {&ChromaTable, 1, "01"},
      {&ChromaTable, 255, "10"}, {&ChromaTable, 128, "00000000000000000000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(*c.table, c.residual), c.code)
        << (c.table == &LumaTable ? "luma " : "chroma ") << c.residual;
  }
  // No chroma code has length 3 or 10.
  for (int r = 0; r < 256; ++r) {
    EXPECT_NE(ChromaTable.length[r], 3);
    EXPECT_NE(ChromaTable.length[r], 10);
  }
}

struct TierCase {
  const char* name;
  const ResidualCodeTable* table;
  const CodeEntry* entries;
  std::size_t size;
  int k;
  std::uint32_t threshold;
};

const TierCase kTierCases[] = {
    {"luma 9", &LumaTable, LumaTier9.data(), LumaTier9.size(), 9, kLumaTiers[0].threshold},
    {"luma 12", &LumaTable, LumaTier12.data(), LumaTier12.size(), 12, kLumaTiers[1].threshold},
    {"luma 17", &LumaTable, LumaTier17.data(), LumaTier17.size(), 17, kLumaTiers[2].threshold},
    {"chroma 9", &ChromaTable, ChromaTier9.data(), ChromaTier9.size(), 9,
     kChromaTiers[0].threshold},
    {"chroma 16", &ChromaTable, ChromaTier16.data(), ChromaTier16.size(), 16,
     kChromaTiers[1].threshold},
    {"chroma 23", &ChromaTable, ChromaTier23.data(), ChromaTier23.size(), 23,
     kChromaTiers[2].threshold},
    {"chroma 26", &ChromaTable, ChromaTier26.data(), ChromaTier26.size(), 26,
     kChromaTiers[3].threshold},
};

// Rebuilds each entry by searching the whole code table for the code that begins the index, so the
// tiers are checked against the codes and not against their own construction.
TEST(CodeTables, TierEntriesHoldTheCodeThatBeginsTheirIndex) {
  for (const TierCase& t : kTierCases) {
    SCOPED_TRACE(t.name);
    for (std::size_t index = 0; index < t.size; ++index) {
      // The index followed by zeros, the smallest window that leads to it.
      const std::uint64_t window = static_cast<std::uint64_t>(index) << (32 - t.k);
      int found = -1;
      for (int r = 0; r < 256; ++r) {
        const int length = t.table->length[r];
        if (length > t.k) continue;
        // Only the top length bits are compared. As length is at most k, they all come from the
        // index, and the zeros below it play no part.
        if ((window >> (32 - length)) == (t.table->code[r] >> (32 - length))) {
          ASSERT_EQ(found, -1) << "two codes begin index " << index;
          found = r;
        }
      }
      const CodeEntry entry = t.entries[index];
      // No code of at most k bits begins this index: the windows here belong to longer codes,
      // which a later tier resolves. Length 0 marks such an entry.
      if (found < 0) {
        EXPECT_EQ(entry.length, 0) << "index " << index;
        EXPECT_EQ(entry.residual, 0) << "index " << index;
        // Only unreached indices may begin with no code.
        EXPECT_LT(window, t.threshold) << "index " << index;
      } else {
        EXPECT_EQ(entry.length, t.table->length[found]) << "index " << index;
        EXPECT_EQ(entry.residual, found) << "index " << index;
      }
    }
  }
}

// Code bits written first bit first into the format's little-endian 32-bit words.
struct BitStream {
  std::vector<std::uint8_t> bytes;
  std::uint64_t bits = 0;
  void Put(std::uint32_t value, int length) {
    for (int b = length - 1; b >= 0; --b, ++bits) {
      if (bits % 32 == 0) bytes.resize(bytes.size() + 4, 0);
      const std::uint64_t word = bits / 32;
      const unsigned bit = 31 - static_cast<unsigned>(bits % 32);
      if ((value >> b) & 1) bytes[word * 4 + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
  }
  CodeWords Words() const { return {bytes.data(), bytes.size() / 4, 0}; }
};

using DecodeOne = std::uint8_t (*)(BitReader&);

struct ReaderCase {
  const char* name;
  const ResidualCodeTable* table;
  const std::array<std::uint32_t, 256>* packed;  // the encoder's codes
  DecodeOne decode;
};

const ReaderCase kReaderCases[] = {
    {"luma", &LumaTable, &LumaPackedCodes, DecodeLuma},
    {"chroma", &ChromaTable, &ChromaPackedCodes, DecodeChroma},
};

// The decoders' own reads (the tier comparisons, the tier block offsets and index widths):
// every code, followed by zeros, by ones and by random bits, decodes to its residual and takes
// exactly its length. A threshold, a block offset or an index width off by one sends some code
// to another tier or entry.
TEST(CodeTables, TheReaderDecodesEveryCodeFromItsBits) {
  std::mt19937 random(7);
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    for (int r = 0; r < 256; ++r) {
      const int length = c.table->length[r];
      for (int tail = 0; tail < 3; ++tail) {
        BitStream stream;
        stream.Put(c.table->code[r] >> (32 - length), length);
        for (int word = 0; word < 3; ++word) {
          stream.Put(tail == 0   ? 0u
                     : tail == 1 ? 0xFFFFFFFFu
                                 : static_cast<std::uint32_t>(random()),
                     32);
        }
        const CodeWords words = stream.Words();
        BitReader reader = ReaderAt(words, 0);
        ASSERT_EQ(c.decode(reader), r) << "residual " << r << " tail " << tail;
        ASSERT_EQ(Consumed(reader), static_cast<std::uint64_t>(length)) << "residual " << r;
      }
    }
  }
}

// The encoder's codes and the decoder's tiers are one code: a stream of every residual in a
// random order, written with the encoder's packed codes, reads back residual by residual at
// the bit positions the lengths give.
TEST(CodeTables, EncoderCodesReadBackThroughTheReader) {
  std::mt19937 random(11);
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> residuals(256 * 4);
    for (std::size_t i = 0; i < residuals.size(); ++i) residuals[i] = static_cast<int>(i % 256);
    std::shuffle(residuals.begin(), residuals.end(), random);
    BitStream stream;
    for (int r : residuals) {
      const std::uint32_t packed = (*c.packed)[static_cast<std::size_t>(r)];
      stream.Put(packed >> kPackedLengthBits,
                 static_cast<int>(packed & ((1u << kPackedLengthBits) - 1)));
    }
    stream.Put(0, 32);
    stream.Put(0, 32);
    const CodeWords words = stream.Words();
    BitReader reader = ReaderAt(words, 0);
    std::uint64_t position = 0;
    for (int r : residuals) {
      Refill<true>(reader, words);
      ASSERT_EQ(c.decode(reader), r) << "at bit " << position;
      position += c.table->length[r];
      ASSERT_EQ(Consumed(reader), position);
    }
  }
}

// The low kPackedLengthBits bits hold the length and the code sits directly above them, so one
// word gives a writer both the bits and their count.
TEST(CodeTables, PackedCodesHoldEachCodeRightAlignedAboveItsLength) {
  const struct {
    const ResidualCodeTable* table;
    const std::array<std::uint32_t, 256>* packed;
  } cases[] = {{&LumaTable, &LumaPackedCodes}, {&ChromaTable, &ChromaPackedCodes}};
  for (const auto& c : cases) {
    for (int r = 0; r < 256; ++r) {
      const std::uint32_t packed = (*c.packed)[r];
      EXPECT_EQ(packed & ((1u << kPackedLengthBits) - 1), c.table->length[r]) << "residual " << r;
      EXPECT_EQ(Bits(packed >> kPackedLengthBits, c.table->length[r]), CodeOf(*c.table, r))
          << "residual " << r;
      // With length and code both shifted out nothing may remain; a stray bit above the code would
      // spill into its neighbours when codes are joined.
      EXPECT_EQ(packed >> kPackedLengthBits >> c.table->length[r], 0u) << "residual " << r;
    }
  }
}

// The four codes (luma, chroma, luma, chroma) that begin an index of index_bits bits followed
// by ones (a code longer than the index still begins it), found by a search of both code lists.
struct IndexCodes {
  std::uint64_t residual[4];
  int length[4];
};

IndexCodes CodesBeginning(std::uint32_t index, int index_bits) {
  const auto find = [](const ResidualCodeTable& table, const std::string& bits) {
    for (int r = 0; r < 256; ++r) {
      if (bits.compare(0, table.length[r], CodeOf(table, r)) == 0) return r;
    }
    return -1;
  };
  IndexCodes codes{};
  std::string bits = Bits(index, index_bits) + std::string(64, '1');
  for (int i = 0; i < 4; ++i) {
    const ResidualCodeTable& table = i % 2 == 0 ? LumaTable : ChromaTable;
    const int code = find(table, bits);
    EXPECT_GE(code, 0);
    if (code < 0) return codes;
    codes.residual[i] = static_cast<std::uint64_t>(code);
    codes.length[i] = table.length[code];
    bits = bits.substr(static_cast<std::size_t>(codes.length[i]));
  }
  return codes;
}

// Each step entry against a search of both code lists: the luma code that begins the index,
// the chroma code that begins the rest, and again.
TEST(CodeTables, StepEntriesHoldTheCodesThatBeginTheirIndex) {
  ASSERT_EQ(LumaChromaSteps.size(), std::size_t{1} << kStepIndexBits);
  int pairs = 0;
  int groups = 0;
  for (std::uint32_t index = 0; index < LumaChromaSteps.size(); ++index) {
    const IndexCodes found = CodesBeginning(index, kStepIndexBits);
    const std::uint64_t* codes = found.residual;
    const int* length = found.length;
    const auto pair = static_cast<std::uint64_t>(length[0]) + static_cast<std::uint64_t>(length[1]);
    const auto group =
        pair + static_cast<std::uint64_t>(length[2]) + static_cast<std::uint64_t>(length[3]);
    std::uint64_t expected = std::uint64_t{4} << 24;
    if (group <= kStepIndexBits) {
      expected |= group | pair << 8 |
                  (codes[0] | codes[1] << 8 | ((codes[0] + codes[2]) & 0xFF) << 16 | codes[3] << 24)
                      << 32;
      ++groups;
    } else if (pair <= kStepIndexBits) {
      expected = pair | pair << 8 | std::uint64_t{16} << 16 | std::uint64_t{2} << 24 |
                 (codes[0] | codes[1] << 8 | codes[0] << 16) << 32;
      ++pairs;
    }
    EXPECT_EQ(LumaChromaSteps[index], expected) << "index " << Bits(index, kStepIndexBits);
  }
  // Four zero residuals (11 11 11 11) own 2^4 indices; short codes cover most of the table.
  EXPECT_EQ(LumaChromaSteps[0xFF0], 8u | 4u << 8 | 4u << 24);
  EXPECT_GT(pairs, 2000);
  EXPECT_GT(groups, 1000);
}

// The split steps against the same search at their wider index: the length (with the mark of
// a step of two codes) and the residuals as the codes give them.
TEST(CodeTables, SplitStepsHoldTheCodesThatBeginTheirIndex) {
  ASSERT_EQ(SplitSteps.lengths.size(), std::size_t{1} << kSplitStepIndexBits);
  ASSERT_EQ(SplitSteps.words.size(), std::size_t{1} << kSplitStepIndexBits);
  int pairs = 0;
  int groups = 0;
  for (std::uint32_t index = 0; index < SplitSteps.lengths.size(); ++index) {
    const IndexCodes found = CodesBeginning(index, kSplitStepIndexBits);
    const std::uint64_t* r = found.residual;
    const int pair = found.length[0] + found.length[1];
    const int group = pair + found.length[2] + found.length[3];
    unsigned length = 0;
    std::uint64_t word = 0;
    if (group <= kSplitStepIndexBits) {
      length = static_cast<unsigned>(group);
      word = r[0] | r[1] << 8 | r[2] << 16 | r[3] << 24;
      ++groups;
    } else if (pair <= kSplitStepIndexBits) {
      length = static_cast<unsigned>(pair) | 1u << kSplitStepTwoCodesShift;
      word = r[0] | r[1] << 8;
      ++pairs;
    }
    ASSERT_EQ(SplitSteps.lengths[index], length) << "index " << Bits(index, kSplitStepIndexBits);
    ASSERT_EQ(SplitSteps.words[index], word) << "index " << Bits(index, kSplitStepIndexBits);
  }
  // Four zero residuals (11 11 11 11): eight bits, residuals 0.
  EXPECT_EQ(SplitSteps.lengths[0x1FE0], 8u);
  EXPECT_EQ(SplitSteps.words[0x1FE0], 0u);
  EXPECT_GT(groups, 2 * 1000);
  EXPECT_GT(pairs, 2 * 2000);
}

}  // namespace
