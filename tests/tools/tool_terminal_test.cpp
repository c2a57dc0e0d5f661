// SPDX-License-Identifier: BSD-2-Clause
// The tool program on terminals: the progress line, fitted to the terminal's width and redrawn in
// place; standard output on a terminal, where decoding or encoding to "-" would fill the screen
// with picture bytes, is refused with one line and exit status 1; a pipe whose reader leaves ends
// the run quietly.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/terminal/pseudo_terminal.h"
#include "tests/tools/tool_program.h"
#include "tests/tools/tool_test_support.h"
#include "tools/ovidrax/progress.h"

namespace {

// 123 of 300 frames of 64x48 YUY2 in 2 s, coded to half their size.
Progress HalfWay(std::uint64_t total) {
  Progress p;
  p.total_frames = total;
  p.frames = 123;
  p.picture_bytes = 123 * 6144;
  p.coded_bytes = 123 * 3072;
  return p;
}

TEST(ToolProgress, TheLineFitsItsColumnsAndKeepsWhatMattersMost) {
  const struct {
    std::uint64_t total;
    double seconds;
    int columns;
    const char* line;
  } cases[] = {
      {300, 2, 120, "123/300 frames 41%, 61.5 fps, 0.4 MB/s, ratio 2.00, ETA 0:02"},
      {300, 2, 60, "123/300 frames 41%, 61.5 fps, ratio 2.00, ETA 0:02"},
      {300, 2, 40, "123/300 frames 41%, 61.5 fps, ETA 0:02"},
      {300, 2, 30, "123/300 frames 41%, ETA 0:02"},
      {300, 2, 20, "123/300 frames 41%"},
      {300, 2, 10, "123/300 f"},
      {300, 2, 0, "1"},
      {0, 2, 120, "123 frames, 61.5 fps, 0.4 MB/s, ratio 2.00"},    // total unknown
      {100, 2, 120, "123 frames, 61.5 fps, 0.4 MB/s, ratio 2.00"},  // more than announced
      {123, 2, 120, "123/123 frames 100%, 61.5 fps, 0.4 MB/s, ratio 2.00"},
      {1000000, 2, 120, "123/1000000 frames 0%, 61.5 fps, 0.4 MB/s, ratio 2.00, ETA 4:30:58"},
  };
  for (const auto& c : cases) {
    const std::string line = ProgressText(HalfWay(c.total), c.seconds, c.columns);
    EXPECT_EQ(line, c.line) << c.total << " frames at " << c.columns << " columns";
  }
}

// The whole program on a pseudo-terminal of 40 and of 120 columns: every redraw goes back to the
// start of the line and stays within the width (a longer one would wrap and leave a stale row
// per redraw), and the line is cleared before the summary. The reader of the pictures takes
// them slowly, so that the run lasts long enough for several redraws.
TEST_F(ToolTest, TheProgressLineIsRedrawnInPlaceWithinTheTerminalsWidth) {
  constexpr int kFrames = 24;
  WriteBytes(Path("in.y4m"), MakeY4m(kFrames, 320, 240, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("clip.avi"), "--quiet"}), 0);
  const std::size_t frame_bytes = 6 + 320 * 240 * 2;  // "FRAME\n" and the planes, 4:2:2
  for (const unsigned short columns : {40, 120}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    std::string terminal;
    const int master = OpenPseudoTerminal(&terminal);
    ASSERT_GE(master, 0);
    const winsize size = {24, columns, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = StartToolProgram({"decode", Path("clip.avi"), "-", "--threads", "2"}, -1,
                                         out[1], slave, {master, out[0]});
    ASSERT_GE(child, 0);
    close(slave);
    close(out[1]);
    std::string picture(frame_bytes, '\0');
    std::size_t received = 0;
    for (ssize_t got; (got = read(out[0], picture.data(), picture.size())) > 0;) {
      received += static_cast<std::size_t>(got);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    close(out[0]);
    EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_GT(received, kFrames * frame_bytes);

    std::string said;
    char buffer[4096];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    close(master);
    // The drawing, then the summary line.
    const std::size_t summary = said.find("ovidrax: standard output: 24 frames");
    ASSERT_NE(summary, std::string::npos) << said;
    const std::string drawing = said.substr(0, summary);
    EXPECT_EQ(drawing.find('\n'), std::string::npos) << drawing;
    ASSERT_FALSE(drawing.empty());
    EXPECT_EQ(drawing.front(), '\r');
    EXPECT_EQ(drawing.back(), '\r');  // the cleared line, and back to its start
    std::vector<std::string> redraws;
    for (std::size_t at = 1; at < drawing.size();) {
      const std::size_t next = drawing.find('\r', at);
      redraws.push_back(drawing.substr(at, next - at));
      at = next + 1;
    }
    ASSERT_GE(redraws.size(), 3u) << drawing;  // two or more lines and the clearing
    for (const std::string& line : redraws) EXPECT_LE(line.size(), columns - 1u) << line;
    EXPECT_EQ(redraws.back(), std::string(redraws.back().size(), ' '));
    // The clearing covers every character the last drawing left (a drawing shorter than the
    // one before it ends in spaces over the rest, which need no clearing again).
    const std::string& last = redraws[redraws.size() - 2];
    EXPECT_GE(redraws.back().size(), last.find_last_not_of(' ') + 1) << last;
    // The frames of the total with the share done, and the time left, at either width; the
    // other figures where there is room.
    const std::string& first = redraws.front();
    EXPECT_THAT(first,
                ::testing::MatchesRegex("[0-9]+/24 frames [0-9]+%.*ETA [0-9]+:[0-9][0-9] *"));
    EXPECT_EQ(first.find("MB/s") != std::string::npos, columns == 120) << first;
  }
}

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
