// The tool program's standard output: on a terminal, decoding or encoding to "-" would fill the
// screen with picture bytes, so it refuses with one line and exit status 1; a pipe whose reader
// leaves ends the run quietly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/terminal/pseudo_terminal.h"
#include "tests/tools/tool_program.h"
#include "tests/tools/tool_test_support.h"

namespace {

TEST(ToolTerminal, DecodeOrEncodeToATerminalIsRefused) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"decode", "clip.avi", "-"}, {"encode", "in.y4m", "-"}}) {
    SCOPED_TRACE(args[0]);
    std::string terminal;
    const int master = OpenPseudoTerminal(&terminal);
    ASSERT_GE(master, 0);

    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Standard output on the terminal, and the message with it, to read it back.
    const pid_t child = StartToolProgram(args, -1, slave, slave, {master});
    ASSERT_GE(child, 0);
    close(slave);
    EXPECT_EQ(WaitForExit(child), 1);

    std::string said;
    char buffer[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    close(master);
    EXPECT_NE(said.find("standard output is a terminal"), std::string::npos) << said;
  }
}

// A reader that goes away (decode - | head) ends the tool quietly, as SIGPIPE ends other tools:
// no message, and the status a shell shows for SIGPIPE.
TEST_F(ToolTest, AClosedPipeOnStandardOutputEndsTheToolQuietly) {
  WriteBytes(Path("in.y4m"), MakeY4m(40, 64, 48, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("clip.avi"), "--quiet"}), 0);
  int out[2], errors[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(errors), 0);
  const std::string clip = Path("clip.avi");
  const pid_t child =
      StartToolProgram({"decode", clip, "-"}, -1, out[1], errors[1], {out[0], errors[0]});
  ASSERT_GE(child, 0);
  close(out[1]);
  close(errors[1]);
  char head[100];
  EXPECT_EQ(read(out[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
  close(out[0]);  // what head does after its lines
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string said = ReadToEnd(errors[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 141);
  EXPECT_EQ(said, "");
}

}  // namespace
