// SPDX-License-Identifier: BSD-2-Clause
// An AVI file is patched at the end, so encode into a pipe, FIFO or socket finishes the file in
// a spool file of the temporary folder and copies it out: the reader gets exactly the file an
// encode into a regular file makes, and the temporary folder is left as it was, after a failed,
// stopped or killed run too. Write failures name the system's reason.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "formats/avi/avi_reader.h"
#include "formats/io/file_io.h"
#include "tests/tools/tool_program.h"
#include "tests/tools/tool_test_support.h"

namespace {

using ::testing::HasSubstr;

std::vector<std::uint8_t> AsBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The tool's temporary folder is a folder of the test's own, so that what a run leaves in it
// shows.
class ToolPipeOutput : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    std::filesystem::create_directory(Path("tmp"));
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    clip_ = MakeY4m(70, 64, 48, ChromaLayout::k420, "C420jpeg");
    WriteBytes(Path("in.y4m"), clip_);
    ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("file.avi"), "--motion", "--quiet"}), 0);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    ToolTest::TearDown();
  }
  // The spool files in the temporary folder (the private settings folders are the settings'
  // tests' business).
  std::vector<std::string> Spooled() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "tmp"))
      if (e.path().filename().string().rfind(kSpoolPrefix, 0) == 0)
        names.push_back(e.path().filename().string());
    return names;
  }
  std::vector<std::uint8_t> clip_;
};

enum class Into { kFifo, kStdoutPipe, kStdoutSocket, kDevStdoutPipe };

struct PipeCase {
  const char* name;
  Into into;
};

void PrintTo(const PipeCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolPipeKinds : public ToolPipeOutput, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(ToolPipeKinds, TheReaderGetsTheFileAnEncodeIntoAFileMakes) {
  const Into into = GetParam().into;
  std::string received;
  int status = -1;
  if (into == Into::kFifo) {
    ASSERT_EQ(mkfifo(Path("pipe.avi").c_str(), 0600), 0);
    std::thread reader([&] {
      const int fd = open(Path("pipe.avi").c_str(), O_RDONLY);
      received = ReadToEnd(fd);
    });
    status = Tool({"encode", Path("in.y4m"), Path("pipe.avi"), "--motion", "--quiet"});
    reader.join();
    EXPECT_EQ(Listing(), (std::vector<std::string>{"file.avi", "in.y4m", "pipe.avi", "tmp"}));
  } else {
    int ends[2];
    ASSERT_EQ(into == Into::kStdoutSocket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends),
              0);
    const std::string out = into == Into::kDevStdoutPipe ? "/dev/stdout" : "-";
    const pid_t child = StartToolProgram({"encode", Path("in.y4m"), out, "--motion", "--quiet"}, -1,
                                         ends[1], -1, {ends[0]});
    ASSERT_GE(child, 0);
    close(ends[1]);
    received = ReadToEnd(ends[0]);
    status = WaitForExit(child);
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(AsBytes(received) == ReadBytes(Path("file.avi")))
      << received.size() << " bytes received";
  EXPECT_EQ(Spooled(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Outputs, ToolPipeKinds,
                         ::testing::Values(PipeCase{"fifo", Into::kFifo},
                                           PipeCase{"stdout_pipe", Into::kStdoutPipe},
                                           PipeCase{"stdout_socket", Into::kStdoutSocket},
                                           PipeCase{"dev_stdout_pipe", Into::kDevStdoutPipe}));

// A run that fails sends nothing: the reader sees an empty stream, never half a file.
TEST_F(ToolPipeOutput, AFailedRunSendsNothingAndLeavesNothing) {
  WriteBytes(Path("empty.y4m"), AsBytes("YUV4MPEG2 W64 H48 F25:1 C420jpeg\n"));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const pid_t child = StartToolProgram({"encode", Path("empty.y4m"), "-", "--quiet"}, -1, ends[1],
                                       errors[1], {ends[0], errors[0]});
  ASSERT_GE(child, 0);
  close(ends[1]);
  close(errors[1]);
  EXPECT_EQ(ReadToEnd(ends[0]), "");
  EXPECT_EQ(WaitForExit(child), 1);
  EXPECT_THAT(ReadToEnd(errors[0]), HasSubstr("no pictures in the input"));
  EXPECT_EQ(Spooled(), std::vector<std::string>{});
}

// A reader that leaves after the first bytes (encode ... - | head -c 100) ends the tool quietly
// with the status a shell shows for SIGPIPE, and the spool file goes.
TEST_F(ToolPipeOutput, AReaderThatLeavesEndsTheToolQuietly) {
  int ends[2], errors[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(pipe(errors), 0);
  const pid_t child = StartToolProgram({"encode", Path("in.y4m"), "-", "--quiet"}, -1, ends[1],
                                       errors[1], {ends[0], errors[0]});
  ASSERT_GE(child, 0);
  close(ends[1]);
  close(errors[1]);
  char head[100];
  EXPECT_EQ(read(ends[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
  close(ends[0]);
  EXPECT_EQ(WaitForExit(child), 141);
  EXPECT_EQ(ReadToEnd(errors[0]), "");
  EXPECT_EQ(Spooled(), std::vector<std::string>{});
}

// A first Ctrl-C ends the encode with the whole frames so far: that complete file reaches the
// pipe. SIGKILL leaves the spool file, which the next run removes as its process is gone.
TEST_F(ToolPipeOutput, AStoppedRunSendsItsWholeFramesAndAKilledOnesSpoolGoesNextTime) {
  for (const int signal_number : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    int feed[2], ends[2];
    ASSERT_EQ(pipe(feed), 0);
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child =
        StartToolProgram({"encode", "-", "-", "--quiet"}, feed[0], ends[1], -1, {feed[1], ends[0]});
    ASSERT_GE(child, 0);
    close(feed[0]);
    close(ends[1]);
    const std::vector<std::uint8_t> first = MakeY4m(5, 64, 48, ChromaLayout::k420, "C420jpeg");
    ASSERT_EQ(write(feed[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    const std::string spool = kSpoolPrefix + std::to_string(child);
    for (int i = 0; i < 200 && Spooled().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Spooled(), std::vector<std::string>{spool});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the frames are read
    kill(child, signal_number);
    const std::string received = ReadToEnd(ends[0]);
    const int status = WaitForExit(child);
    close(feed[1]);
    if (signal_number == SIGKILL) {
      EXPECT_EQ(received, "");
      EXPECT_EQ(Spooled(), std::vector<std::string>{spool});
      ASSERT_EQ(Tool({"encode", Path("in.y4m"), "/dev/null", "--quiet"}), 0);
      EXPECT_EQ(Spooled(), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(status, 130);
    WriteBytes(Path("stopped.avi"), AsBytes(received));
    AviFile file;
    std::string error;
    std::FILE* f = OpenAvi(Path("stopped.avi"), file, &error);
    ASSERT_NE(f, nullptr) << error;
    std::fclose(f);
    EXPECT_EQ(file.problems, std::vector<std::string>{});
    EXPECT_EQ(file.frames.size(), 5u);
    EXPECT_EQ(Spooled(), std::vector<std::string>{});
  }
}

// A full disk names itself: /dev/full fails every write with ENOSPC.
TEST_F(ToolPipeOutput, WriteFailuresSayTheSystemsReason) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::vector<std::string>> runs = {
      {"decode", Path("file.avi"), "/dev/full", "--format", "y4m", "--quiet"},
      {"encode", Path("in.y4m"), "/dev/full", "--quiet"}};
  for (const auto& args : runs) {
    const Outcome run = RunCaptured(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_THAT(run.err, HasSubstr("/dev/full: write failed: " + std::string(strerror(ENOSPC))))
        << run.err;
  }
}

}  // namespace
