// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Pins down the edge cases of MultiByteToWideChar and lstrcmpiA, mostly through tables of calls
// and expected answers. The length test fills its buffer with this guard character first, so a
// character written beyond the promised count, or after a refusal, shows up as a changed guard.
constexpr WCHAR kGuard = u'#';

TEST(MultiByteToWide, LengthRules) {
  struct Case {
    // -1 means up to and including the terminator; the other negative length in the table, -2, is
    // refused.
    int source_length;
    int destination_length;
    int answer;
    int written;  // characters converted into the buffer
  };
  // "abc" with its terminator is 4 characters.
  const std::vector<Case> cases = {
      {-1, 0, 4, 0},                                // asks for the count, terminator included
      {-1, 4, 4, 4}, {-1, 8, 4, 4}, {-1, 3, 0, 0},  // too small: nothing written
      {3, 0, 3, 0},  {3, 3, 3, 3},                  // explicit length: no terminator
      {2, 8, 2, 2},  {0, 8, 0, 0},  {-2, 8, 0, 0}, {-1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    std::array<WCHAR, 8> out;
    out.fill(kGuard);
    const int answer =
        MultiByteToWideChar(CP_ACP, 0, "abc", c.source_length, out.data(), c.destination_length);
    EXPECT_EQ(answer, c.answer) << c.source_length << " into " << c.destination_length;
    // Holds the terminator as a fourth character. For {3, 3, 3, 3} the loop compares three
    // characters with "abc" and expects guards in the other five places; for {-1, 4, 4, 4} it also
    // expects the terminator.
    const std::u16string expected = std::u16string(u"abc", 3) + u'\0';
    for (int i = 0; i < 8; ++i) {
      const WCHAR want = i < c.written ? expected[static_cast<std::size_t>(i)] : kGuard;
      EXPECT_EQ(out[static_cast<std::size_t>(i)], want)
          << c.source_length << " into " << c.destination_length << " at " << i;
    }
  }
}

TEST(MultiByteToWide, Latin1BytesBecomeTheirCodePoints) {
  // Seven bytes and the terminator make eight characters, which fill the buffer exactly.
  const char source[] = "caf\xe9 \x80\xff";
  std::array<WCHAR, 8> out{};
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, source, -1, out.data(), 8), 8);
  EXPECT_EQ(std::u16string(out.data()), u"caf\u00e9 \u0080\u00ff");
  ASSERT_EQ(MultiByteToWideChar(20127, 0, source, -1, out.data(), 8), 8);  // US-ASCII
  // Each byte above 0x7f becomes one question mark, so the count stays at 8.
  EXPECT_EQ(std::u16string(out.data()), u"caf? ??");
}

TEST(MultiByteToWide, RefusesBadArguments) {
  std::array<WCHAR, 4> out{};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, out.data(), 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "a", -1, out.data(), 4), 0);  // not a code page we have
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 0), 2);    // counting needs no buffer
}

TEST(StringCompare, IgnoresAsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // '[' is 0x5b, between 'A' (0x41) and 'a' (0x61), so its row holds only if letters are folded to
  // lower case. Null equals null and sorts before the empty string.
  const std::vector<Case> cases = {
      {"premiere.exe", "PREMIERE.EXE", 0},
      {"AfterFX.exe", "afterfx.EXE", 0},
      {"abc", "abd", -1},
      {"abd", "ABC", 1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"[", "a", -1},  // '[' sorts between 'Z' and 'a'
      {"\xc9", "\xe9", -1},
      {nullptr, nullptr, 0},
      {nullptr, "", -1},
      {"", nullptr, 1},
  };
  for (const Case& c : cases) {
    const int result = lstrcmpiA(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because only its sign matters: -32 gives 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign)
        << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
}

}  // namespace
