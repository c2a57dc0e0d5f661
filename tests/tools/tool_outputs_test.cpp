// SPDX-License-Identifier: BSD-2-Clause
// Where outputs go: a regular file is replaced only with --force and only once complete; a
// symbolic link's target is the output and the link stays; devices and FIFOs are written straight
// into and stay what they are (an AVI file reaches a FIFO finished: tool_pipe_output_test.cpp);
// folders are refused, and so are encode outputs not named as AVI files. Temporary files are
// created exclusively, so a link planted under the temporary name is never followed, and stale
// ones of killed runs are removed. Every case runs in the test's own folder, never on the
// system's devices.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/tools/tool_program.h"
#include "tests/tools/tool_test_support.h"

namespace {

using ::testing::HasSubstr;

struct Captured {
  int status;
  std::string err;
};

Captured RunCapturingErrors(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStderr();
  const int status = Tool(args);
  return {status, ::testing::internal::GetCapturedStderr()};
}

bool IsKind(const std::string& path, mode_t kind) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// A process id no process has: a child that has ended and been collected.
int DeadProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<int>(child);
}

class ToolOutputs : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    clip_ = MakeY4m(3, 64, 48, ChromaLayout::k422, "C422");
    WriteBytes(Path("in.y4m"), clip_);
    ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("clip.avi"), "--quiet"}), 0);
  }
  std::vector<std::uint8_t> clip_;
};

struct LinkCase {
  const char* name;
  bool target_exists;
  bool force;
  int status;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolLinkOutput : public ToolOutputs, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ToolLinkOutput, WritesTheTargetAndKeepsTheLink) {
  const LinkCase& c = GetParam();
  std::filesystem::create_directory(Path("elsewhere"));
  const std::string target = Path("elsewhere/target.y4m");
  if (c.target_exists) WriteBytes(target, {9, 9});
  std::filesystem::create_symlink("elsewhere/target.y4m", Path("link.y4m"));
  std::vector<std::string> args = {"decode", Path("clip.avi"), Path("link.y4m"), "--quiet"};
  if (c.force) args.push_back("--force");
  const Captured run = RunCapturingErrors(args);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_TRUE(IsKind(Path("link.y4m"), S_IFLNK));
  if (c.status == 0) {
    EXPECT_TRUE(ReadBytes(target) == clip_);
  } else {
    EXPECT_THAT(run.err, HasSubstr("link.y4m: already exists"));
    EXPECT_TRUE(ReadBytes(target) == std::vector<std::uint8_t>({9, 9}));
  }
  // No temporary file is left beside the link or the target.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"clip.avi", "elsewhere", "in.y4m", "link.y4m"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("elsewhere")), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, ToolLinkOutput,
                         ::testing::Values(LinkCase{"to_a_file_with_force", true, true, 0},
                                           LinkCase{"to_a_file_without_force", true, false, 1},
                                           LinkCase{"dangling", false, false, 0}));

TEST_F(ToolOutputs, AFifoIsWrittenStraightIntoWithoutForce) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  std::vector<std::uint8_t> received;
  std::thread reader([&] { received = ReadBytes(Path("pipe")); });
  const Captured run =
      RunCapturingErrors({"decode", Path("clip.avi"), Path("pipe"), "--format", "y4m", "--quiet"});
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(received == clip_);
  EXPECT_TRUE(IsKind(Path("pipe"), S_IFIFO));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"clip.avi", "in.y4m", "pipe"}));
}

// /dev/stdout redirected into a file is that file, as the shell opened it: no --force, no
// temporary name, and the descriptor's file is the one that gets the pictures.
TEST_F(ToolOutputs, DevStdoutIntoAFileIsWrittenStraightInto) {
  const int file = open(Path("redirected.y4m").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  const pid_t child = StartToolProgram(
      {"decode", Path("clip.avi"), "/dev/stdout", "--format", "y4m", "--quiet"}, -1, file, -1);
  ASSERT_GE(child, 0);
  close(file);
  EXPECT_EQ(WaitForExit(child), 0);
  EXPECT_TRUE(ReadBytes(Path("redirected.y4m")) == clip_);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"clip.avi", "in.y4m", "redirected.y4m"}));
}

TEST_F(ToolOutputs, ACharacterDeviceIsWrittenStraightIntoAndStaysOne) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  // A private null device in the test's folder.
  ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
  EXPECT_EQ(Tool({"decode", Path("clip.avi"), Path("null"), "--format", "y4m", "--quiet"}), 0);
  EXPECT_EQ(Tool({"encode", Path("in.y4m"), Path("null"), "--quiet"}), 0);
  EXPECT_TRUE(IsKind(Path("null"), S_IFCHR));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"clip.avi", "in.y4m", "null"}));
}

// Named as a folder, whatever its name says: "frames" has no extension a picture kind could be
// told by, and "out.y4m" one that is no AVI name.
TEST_F(ToolOutputs, AFolderIsRefusedEvenWithForce) {
  for (const char* folder : {"out.y4m", "frames"}) {
    std::filesystem::create_directory(Path(folder));
    for (const std::string command : {"decode", "encode"}) {
      SCOPED_TRACE(command + " into " + folder);
      const std::string input = Path(command == "decode" ? "clip.avi" : "in.y4m");
      const Captured run = RunCapturingErrors({command, input, Path(folder), "--force", "--quiet"});
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, HasSubstr(std::string(folder) + ": is a folder"));
      EXPECT_TRUE(IsKind(Path(folder), S_IFDIR));
    }
  }
}

// decode and verify refused after their files are open (decode's output too, under its
// temporary name) say why on one line and leave the folder as it was: no temporary file, and an
// output that was there, named with --force, untouched.
TEST_F(ToolOutputs, ARunRefusedAfterItsFilesAreOpenLeavesTheFolderAsItWas) {
  WriteBytes(Path("narrow.y4m"), MakeY4m(3, 32, 48, ChromaLayout::k422, "C422"));
  const std::vector<std::uint8_t> kept = {1, 2, 3};
  WriteBytes(Path("out.rgb"), kept);
  const std::vector<std::string> before = Listing();
  const std::string clip = Path("clip.avi"), out = Path("out.rgb");
  struct Refusal {
    std::vector<std::string> args;
    const char* text;
  };
  const Refusal refusals[] = {
      {{"decode", clip, out, "--check", "--force"}, "--check needs a YUV output"},
      {{"decode", clip, out, "--frames", "7-", "--force"}, "--frames starts at 7, the file has 3"},
      {{"verify", clip, Path("narrow.y4m")}, "the reference is 32x48, the clip 64x48"},
      {{"verify", clip, "--frames", "7-"}, "--frames starts at 7, the file has 3"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    const Captured c = RunCapturingErrors(r.args);
    EXPECT_EQ(c.status, 1);
    EXPECT_THAT(c.err, HasSubstr(r.text));
    EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 1) << c.err;
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadBytes(out), kept);
  }
  // Nothing of the refused runs stays behind in the process either: the next run goes through.
  EXPECT_EQ(Tool({"decode", clip, out, "--force", "--quiet"}), 0);
  EXPECT_EQ(Tool({"verify", clip, Path("in.y4m"), "--quiet"}), 0);
}

// encode writes AVI files only: a name that says otherwise (or nothing) is refused before
// anything is written, unless --format avi asks for an AVI file under it.
TEST_F(ToolOutputs, AnEncodeOutputIsNamedAviOrAskedForWithFormatAvi) {
  const struct {
    const char* name;
    bool format_avi;
    int status;
  } cases[] = {
      {"out.mp4", false, 1}, {"out", false, 1},    {"out.avi.part", false, 1},
      {"OUT.AVI", false, 0}, {"out.mp4", true, 0}, {"out", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.format_avi ? " --format avi" : ""));
    std::vector<std::string> args = {"encode", Path("in.y4m"), Path(c.name), "--force", "--quiet"};
    if (c.format_avi) args.insert(args.end(), {"--format", "AVI"});
    const Captured run = RunCapturingErrors(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_THAT(run.err, HasSubstr(std::string(c.name) + ": encode writes an AVI file"));
      EXPECT_FALSE(std::filesystem::exists(Path(c.name)));
    } else {
      // An AVI file, whatever the name: decoded, it is the input.
      EXPECT_EQ(Tool({"decode", Path(c.name), Path("back.y4m"), "--force", "--quiet"}), 0);
      EXPECT_TRUE(ReadBytes(Path("back.y4m")) == clip_);
      std::filesystem::remove(Path(c.name));
    }
  }
}

TEST_F(ToolOutputs, ALinkPlantedUnderTheTemporaryNameIsNeverFollowed) {
  WriteBytes(Path("victim"), {1, 2, 3});
  const std::string planted = Path("out.y4m.part-" + std::to_string(getpid()));
  std::filesystem::create_symlink(Path("victim"), planted);
  EXPECT_EQ(Tool({"decode", Path("clip.avi"), Path("out.y4m"), "--quiet"}), 0);
  EXPECT_TRUE(ReadBytes(Path("victim")) == std::vector<std::uint8_t>({1, 2, 3}));
  EXPECT_TRUE(ReadBytes(Path("out.y4m")) == clip_);
  EXPECT_TRUE(IsKind(planted, S_IFLNK));  // not ours: left alone
}

TEST_F(ToolOutputs, ReplacedFilesKeepTheirPermissionsAndNewOnesFollowTheUmask) {
  WriteBytes(Path("out.y4m"), {4});
  ASSERT_EQ(chmod(Path("out.y4m").c_str(), 0640), 0);
  ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("out.y4m"), "--force", "--quiet"}), 0);
  struct stat info;
  ASSERT_EQ(stat(Path("out.y4m").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  const mode_t mask = umask(027);
  ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("new.y4m"), "--quiet"}), 0);
  umask(mask);
  ASSERT_EQ(stat(Path("new.y4m").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ToolOutputs, StaleTemporaryFilesOfDeadRunsAreRemovedAndNothingElse) {
  const std::string dead = "out.y4m.part-" + std::to_string(DeadProcessId());
  const std::string dead_retry = dead + "-2";
  const std::string live = "out.y4m.part-" + std::to_string(getppid());
  const std::vector<std::string> kept = {"out.y4m.part-x1", "other.y4m.part-1", live};
  for (const std::string& name : {dead, dead_retry}) WriteBytes(Path(name), {1});
  for (const std::string& name : kept) WriteBytes(Path(name), {1});
  ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("out.y4m"), "--quiet"}), 0);
  std::vector<std::string> expected = {"clip.avi", "in.y4m", "out.y4m"};
  expected.insert(expected.end(), kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(), expected);
}

TEST_F(ToolOutputs, NumberedPpmOutputWritesOneFilePerPicture) {
  ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("back%02d.ppm"), "--quiet"}), 0);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"back00.ppm", "back01.ppm", "back02.ppm",
                                                 "clip.avi", "in.y4m"}));
  ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("all.ppm"), "--quiet"}), 0);
  std::vector<std::uint8_t> joined;
  for (const char* name : {"back00.ppm", "back01.ppm", "back02.ppm"})
    AppendBytes(joined, ReadBytes(Path(name)));
  EXPECT_TRUE(joined == ReadBytes(Path("all.ppm")));
  // Existing numbered files are refused before any is written.
  const Captured again = RunCapturingErrors({"decode", Path("clip.avi"), Path("back%02d.ppm")});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("back00.ppm: already exists"));
}

}  // namespace

namespace {

// The sizes of every chunk and list of a RIFF file, walked from the top.
void ChunkSizes(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to,
                std::vector<std::pair<std::string, std::uint32_t>>* sizes) {
  while (from + 8 <= to) {
    const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                         bytes.begin() + static_cast<std::ptrdiff_t>(from + 4));
    const std::uint32_t size = bytes[from + 4] | bytes[from + 5] << 8 | bytes[from + 6] << 16 |
                               static_cast<std::uint32_t>(bytes[from + 7]) << 24;
    sizes->emplace_back(id, size);
    const std::size_t end = std::min(to, from + 8 + size);
    if (id == "RIFF" || id == "LIST") ChunkSizes(bytes, from + 12, end, sizes);
    from = from + 8 + size + (size % 2);
  }
}

// Some readers do not skip the pad byte after an odd chunk: the writer makes none, whatever the
// length of the source's header fields.
TEST_F(ToolTest, EveryChunkTheWriterMakesHasAnEvenSize) {
  for (const char* fields : {"Ip C422", "Ip A1:1 C422", "C422 XA=1", "C422 XA=12"}) {
    SCOPED_TRACE(fields);
    WriteBytes(Path("in.y4m"), MakeY4m(3, 64, 48, ChromaLayout::k422, fields));
    ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("out.avi"), "--motion", "--force", "--quiet"}),
              0);
    const std::vector<std::uint8_t> bytes = ReadBytes(Path("out.avi"));
    std::vector<std::pair<std::string, std::uint32_t>> sizes;
    ChunkSizes(bytes, 0, bytes.size(), &sizes);
    EXPECT_GT(sizes.size(), 10u);
    for (const auto& [id, size] : sizes) EXPECT_EQ(size % 2, 0u) << id << " of " << size;
  }
}

}  // namespace
