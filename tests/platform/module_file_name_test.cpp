// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Compares GetModuleFileNameA with the target of /proc/self/exe, the path of the running program.
// The tests cover a buffer with room to spare, sizes around the exact length, and calls that must
// fail without touching the buffer. The first one also expects the file name platform_tests, so it
// passes only in an executable of that name.
TEST(ModuleFileName, NullModuleNamesTheExecutable) {
  char buffer[4096];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  const std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(std::filesystem::path(buffer).filename(), "platform_tests");
}

TEST(ModuleFileName, TruncatesToSizeMinusOneTerminatedAndAnswersSize) {
  const std::string full = std::filesystem::read_symlink("/proc/self/exe").string();
  // Keeps the size 4 case a truncating one.
  ASSERT_GT(full.size(), 4u);
  const DWORD n = static_cast<DWORD>(full.size());
  struct Case {
    DWORD size;
    DWORD answer;
    std::size_t kept;
  };
  // With size n the terminator takes the last place, so n - 1 characters are kept and the answer
  // is n. Size n + 1 also answers n, for the whole path: only comparing the answer with the size
  // reveals truncation.
  const std::vector<Case> cases = {
      {1, 1, 0}, {4, 4, 3}, {n, n, n - 1}, {n + 1, n, n}, {n + 50, n, n}};
  for (const Case& c : cases) {
    std::vector<char> buffer(c.size + 8, '#');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), c.size), c.answer) << "size " << c.size;
    EXPECT_EQ(std::string(buffer.data()), full.substr(0, c.kept)) << "size " << c.size;
    // Nothing written past the buffer's size.
    for (std::size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << c.size;
  }
}

TEST(ModuleFileName, FailsWithoutRoomOrForAnotherModule) {
  char buffer[16] = "untouched";
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
  EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 16), 0u);
  // The buffer's own address serves as a non-null handle that belongs to no module.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(buffer), buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "untouched");
}

}  // namespace
