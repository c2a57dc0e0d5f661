// SPDX-License-Identifier: BSD-2-Clause
#include "support/log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/settings.h"
#include "tests/platform/profile_test_folder.h"

namespace {

// Checks what LogPrintf sends to standard error, caught with CaptureStderr. The log switch is read
// at the first LogPrintf and then kept, so a WriteSetting counts only before that call or after
// ResetLogForTesting. The fixture resets around each test for that reason, and its folder member
// outlives TearDown.
struct LogTest : testing::Test {
  ProfileTestFolder folder;
  void SetUp() override { ResetLogForTesting(); }
  void TearDown() override { ResetLogForTesting(); }
};

TEST_F(LogTest, OffByDefaultAndNothingIsFormatted) {
  // Formatting this argument would read from an invalid address.
  const char* const poisoned = reinterpret_cast<const char*>(16);
  testing::internal::CaptureStderr();
  LogPrintf("%s\n", poisoned);
  WriteSetting(kLog, "0");
  // The call above has already settled the switch; without a reset the written "0" would never be
  // read.
  ResetLogForTesting();
  LogPrintf("%s\n", poisoned);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogTest, MessagesReachTheConsoleAsFormatted) {
  WriteSetting(kLog, "1");
  testing::internal::CaptureStderr();
  LogPrintf("CompressQuery: input = %s, output = %s\n", "YUY2, bits = 16", "(null)");
  // No newline is added between calls, so this and the next one share a line.
  LogPrintf("a=%d; ", -5);
  LogPrintf("b=%s\n", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CompressQuery: input = YUY2, bits = 16, output = (null)\na=-5; b=x\n");
}

TEST_F(LogTest, SwitchIsReadOncePerLoad) {
  WriteSetting(kLog, "1");
  testing::internal::CaptureStderr();
  LogPrintf("one\n");
  WriteSetting(kLog, "0");
  LogPrintf("two\n");  // still on until the next load
  ResetLogForTesting();
  LogPrintf("three\n");
  WriteSetting(kLog, "1");
  LogPrintf("four\n");  // still off until the next load
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\ntwo\n");
}

TEST_F(LogTest, LongMessagesAreCutToTheBuffer) {
  WriteSetting(kLog, "1");
  const std::string long_name(5000, 'n');
  testing::internal::CaptureStderr();
  LogPrintf("App name is %s; ", long_name.c_str());
  const std::string captured = testing::internal::GetCapturedStderr();
  // The prefix has 12 characters, so 1987 of the 5000 letters fit into the 1999 that are kept, and
  // the closing "; " is lost.
  EXPECT_EQ(captured, "App name is " + std::string(1999 - 12, 'n'));
}

}  // namespace
