// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

// Checks the console calls and DefDriverProc against fixed answers. The console tests capture
// standard error around the writes, since text sent to the output handle comes out there, and a
// refused write must leave that capture empty. The driver test walks a table of messages, calling
// with no driver and zero parameters, so the answer depends on the message alone.
TEST(Console, OutputHandleWritesToStandardError) {
  ASSERT_TRUE(AllocConsole());
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  EXPECT_TRUE(SetConsoleScreenBufferSize(console, COORD{80, 50}));
  DWORD written = 99;
  testing::internal::CaptureStderr();
  // The length of 6 ends the output just after the newline, which shows that the count decides and
  // not the terminator.
  const BOOL ok = WriteConsoleA(console, "hello\nworld", 6, &written, nullptr);
  const std::string captured = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(captured, "hello\n");
}

TEST(Console, RefusesOtherHandlesAndMissingText) {
  HANDLE input = GetStdHandle(static_cast<DWORD>(-10));
  EXPECT_NE(input, GetStdHandle(STD_OUTPUT_HANDLE));
  DWORD written = 99;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteConsoleA(input, "x", 1, &written, nullptr));
  EXPECT_FALSE(WriteConsoleA(nullptr, "x", 1, &written, nullptr));
  EXPECT_FALSE(WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), nullptr, 1, &written, nullptr));
  // Null text is accepted when the length is 0, and so is a null pointer for the count.
  EXPECT_TRUE(WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The count started at 99, so 0 shows that refused writes clear it.
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(SetConsoleScreenBufferSize(input, COORD{80, 50}));
  EXPECT_FALSE(SetConsoleScreenBufferSize(GetStdHandle(STD_OUTPUT_HANDLE), COORD{0, 50}));
}

TEST(DefaultDriverProc, AnswersTheDriverMessagesItHandles) {
  struct Case {
    UINT message;
    LRESULT answer;
  };
  const Case cases[] = {
      {DRV_LOAD, 1},    {DRV_FREE, 1},   {DRV_ENABLE, 1},         {DRV_DISABLE, 1},
      {DRV_INSTALL, 1}, {DRV_REMOVE, 1}, {DRV_QUERYCONFIGURE, 0}, {DRV_CONFIGURE, 0},
      {DRV_OPEN, 0},    {DRV_CLOSE, 0},  {ICM_GETINFO, 0},        {ICM_COMPRESS, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefDriverProc(0, nullptr, c.message, 0, 0), c.answer) << "message " << c.message;
  }
}

}  // namespace
