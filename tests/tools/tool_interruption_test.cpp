// SPDX-License-Identifier: BSD-2-Clause
// An interrupted run of the tool program, encoding from a pipe that has delivered whole frames
// and then waits: a first SIGINT or SIGTERM ends the encode cleanly, with every frame read in a
// complete, indexed AVI file under the final name, one line saying so, exit status 128 + the
// signal, and no temporary file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "formats/avi/avi_reader.h"
#include "tests/tools/tool_program.h"
#include "tests/tools/tool_test_support.h"

namespace {

struct Stop {
  const char* name;
  int signal_number;
  const char* said;
};

void PrintTo(const Stop& s, std::ostream* os) {
  *os << s.name;
}

class ToolInterruption : public ToolTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(ToolInterruption, KeepsTheWholeFramesUnderTheFinalName) {
  constexpr int kFrames = 8;
  const std::vector<std::uint8_t> clip = MakeY4m(kFrames, 64, 48, ChromaLayout::k422, "C422");
  int feed[2], errors[2];
  ASSERT_EQ(pipe(feed), 0);
  ASSERT_EQ(pipe(errors), 0);
  const std::string out = Path("out.avi");
  const pid_t child = StartToolProgram({"encode", "-", out, "--motion", "--quiet"}, feed[0], -1,
                                       errors[1], {feed[1], errors[0]});
  ASSERT_GE(child, 0);
  close(feed[0]);
  close(errors[1]);
  // The whole clip but the end of the stream: the tool has an open output and waits for more.
  ASSERT_EQ(write(feed[1], clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
  bool temporary_seen = false;
  for (int i = 0; i < 200 && !temporary_seen; ++i) {
    for (const std::string& name : Listing()) temporary_seen |= name.rfind("out.avi.part-", 0) == 0;
    if (!temporary_seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(temporary_seen);
  // Time to read the frames the pipe holds; the tool then waits in a read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child, GetParam().signal_number);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(feed[1]);
  const std::string said = ReadToEnd(errors[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().signal_number);
  EXPECT_EQ(said, "ovidrax: " + out + ": kept " + std::to_string(kFrames) +
                      " whole frames; stopped: " + GetParam().said + "\n")
      << said;
  EXPECT_EQ(Listing(), std::vector<std::string>{"out.avi"});

  AviFile file;
  std::string error;
  std::FILE* f = OpenAvi(out, file, &error);
  ASSERT_NE(f, nullptr) << error;
  std::fclose(f);
  EXPECT_EQ(file.problems, std::vector<std::string>{});
  EXPECT_EQ(file.frames.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(file.index_source, AviIndexSource::kOpenDml);
  WriteBytes(Path("in.y4m"), clip);
  EXPECT_EQ(Tool({"verify", out, Path("in.y4m"), "--quiet"}), 0);
}

// The private settings folders of a process in the temporary folder.
std::vector<std::string> SettingsFolders(pid_t pid) {
  const std::string prefix = "ovidrax-settings-" + std::to_string(pid) + "-";
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator("/tmp"))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path().string());
  return found;
}

// SIGKILL cannot be caught: the temporary file and the private settings folder stay, and the
// next run, seeing that their process is gone, removes them.
TEST_F(ToolTest, TheNextRunRemovesTheTemporaryFileOfAKilledOne) {
  const std::vector<std::uint8_t> clip = MakeY4m(4, 64, 48, ChromaLayout::k422, "C422");
  WriteBytes(Path("in.y4m"), clip);
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  const std::string out = Path("out.avi");
  const pid_t child =
      StartToolProgram({"encode", "-", out, "--motion", "--quiet"}, feed[0], -1, -1, {feed[1]});
  ASSERT_GE(child, 0);
  close(feed[0]);
  ASSERT_EQ(write(feed[1], clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
  const std::string temporary = "out.avi.part-" + std::to_string(child);
  for (int i = 0; i < 200 && !std::filesystem::exists(Path(temporary)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  close(feed[1]);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.y4m", temporary}));
  EXPECT_EQ(SettingsFolders(child).size(), 1u);
  EXPECT_EQ(Tool({"encode", Path("in.y4m"), out, "--motion", "--quiet"}), 0);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.y4m", "out.avi"}));
  EXPECT_EQ(SettingsFolders(child), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolInterruption,
                         ::testing::Values(Stop{"sigint", SIGINT, "interrupted (Ctrl-C)"},
                                           Stop{"sigterm", SIGTERM, "terminated (SIGTERM)"}));

}  // namespace
