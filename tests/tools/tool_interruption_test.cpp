// An interrupted run of the tool program: stopped by SIGINT or SIGTERM while it encodes from a
// pipe, it exits with the signal's status and leaves neither the output nor its temporary file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/tools/tool_test_support.h"

namespace {

struct Stop {
  const char* name;
  int signal_number;
};

void PrintTo(const Stop& s, std::ostream* os) {
  *os << s.name;
}

class ToolInterruption : public ToolTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(ToolInterruption, LeavesNoFileUnderAnyName) {
  const std::vector<std::uint8_t> clip = MakeY4m(8, 64, 48, ChromaLayout::k422, "C422");
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  const std::string out = Path("out.avi");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(feed[0], 0);
    close(feed[0]);
    close(feed[1]);
    execl(OVIDRAX_TOOL_PROGRAM, "ovidrax", "encode", "-", out.c_str(), "--motion", "--quiet",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(feed[0]);
  // The whole clip but the end of the stream: the tool has an open output and waits for more.
  ASSERT_EQ(write(feed[1], clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
  bool temporary_seen = false;
  for (int i = 0; i < 200 && !temporary_seen; ++i) {
    for (const std::string& name : Listing()) temporary_seen |= name.rfind("out.avi.part-", 0) == 0;
    if (!temporary_seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(temporary_seen);
  kill(child, GetParam().signal_number);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(feed[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().signal_number);
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolInterruption,
                         ::testing::Values(Stop{"sigint", SIGINT}, Stop{"sigterm", SIGTERM}));

}  // namespace
