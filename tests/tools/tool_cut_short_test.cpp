// SPDX-License-Identifier: BSD-2-Clause
// Inputs cut short keep what they hold: an encode whose input ends inside a frame writes the
// whole frames before it into a complete AVI file and says so (exit status 3); a decode of a
// damaged file decodes every frame it can read and names what it skipped (exit status 3).
#include <gmock/gmock.h>

#include "formats/avi/avi_reader.h"
#include "tests/tools/tool_test_support.h"

namespace {

using ::testing::HasSubstr;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Cut {
  const char* name;
  const char* in;  // file name, its extension says the kind
  int frames;
  int cut_bytes;  // removed from the end
  const char* said;
};

void PrintTo(const Cut& c, std::ostream* os) {
  *os << c.name;
}

class ToolCutInput : public ToolTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(ToolCutInput, KeepsTheWholeFramesBeforeTheCut) {
  const Cut& c = GetParam();
  std::vector<std::uint8_t> whole;
  std::vector<std::string> size_option;
  if (std::string(c.in).ends_with(".y4m")) {
    whole = MakeY4m(c.frames, kWidth, kHeight, ChromaLayout::k420, "C420jpeg");
  } else {
    for (int i = 0; i < c.frames; ++i) AppendBytes(whole, ClipYuy2Frame(i, kWidth, kHeight));
    size_option = {"--size", "64x48"};
  }
  std::vector<std::uint8_t> cut(whole.begin(), whole.end() - c.cut_bytes);
  WriteBytes(Path(c.in), cut);
  std::vector<std::string> args = {"encode", Path(c.in), Path("out.avi"), "--motion", "--quiet"};
  args.insert(args.end(), size_option.begin(), size_option.end());
  ::testing::internal::CaptureStderr();
  const int status = Tool(args);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 3);
  EXPECT_EQ(said, "ovidrax: " + Path("out.avi") + ": kept " + std::to_string(c.frames - 1) +
                      " whole frames; stopped: " + c.said + "\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{c.in, "out.avi"}));

  // The whole frames, complete and indexed: the same as encoding them alone.
  AviFile file;
  std::string error;
  std::FILE* f = OpenAvi(Path("out.avi"), file, &error);
  ASSERT_NE(f, nullptr) << error;
  std::fclose(f);
  EXPECT_EQ(file.problems, std::vector<std::string>{});
  EXPECT_EQ(file.frames.size(), static_cast<std::size_t>(c.frames - 1));
  const bool y4m = size_option.empty();
  const std::size_t frame_bytes =
      y4m ? PlanarSize(ChromaLayout::k420, kWidth, kHeight) + 6 : kWidth * kHeight * 2;
  const std::size_t header = whole.size() - frame_bytes * c.frames;  // the y4m stream header
  const std::string in = c.in;
  const std::string before = Path("before" + in.substr(in.rfind('.')));
  WriteBytes(before, std::vector<std::uint8_t>(
                         whole.begin(),
                         whole.begin() +
                             static_cast<std::ptrdiff_t>(header + frame_bytes * (c.frames - 1))));
  std::vector<std::string> verify = {"verify", Path("out.avi"), before, "--quiet"};
  verify.insert(verify.end(), size_option.begin(), size_option.end());
  EXPECT_EQ(Tool(verify), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ToolCutInput,
    ::testing::Values(Cut{"y4m_inside_the_planes", "in.y4m", 5, 100,
                          "input ends inside frame 4 (4508 of 4608 bytes)"},
                      Cut{"y4m_inside_the_frame_line", "in.y4m", 5, 4608 + 3,
                          "input ends inside the FRAME line of frame 4"},
                      Cut{"raw_yuy2", "in.yuy2", 4, 10,
                          "input ends inside frame 3 (6134 of 6144 bytes; is --size right?)"}));

struct Damage {
  const char* name;
  const char* motion;
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

class ToolDamagedDecode : public ToolTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(ToolDamagedDecode, DecodesEveryFrameThatCanBeRead) {
  WriteBytes(Path("in.y4m"), MakeY4m(10, kWidth, kHeight, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("clip.avi"), GetParam().motion, "--quiet"}), 0);
  std::vector<std::uint8_t> bytes = ReadBytes(Path("clip.avi"));
  bytes.resize(bytes.size() * 6 / 10);
  WriteBytes(Path("cut.avi"), bytes);
  AviFile file;
  std::string error;
  std::FILE* f = OpenAvi(Path("cut.avi"), file, &error);
  ASSERT_NE(f, nullptr) << error;
  std::fclose(f);
  ASSERT_FALSE(file.problems.empty());
  const int readable = static_cast<int>(file.frames.size());
  ASSERT_GT(readable, 0);

  ::testing::internal::CaptureStderr();
  const int status = Tool({"decode", Path("cut.avi"), Path("out.y4m"), "--quiet"});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 3);
  EXPECT_THAT(said, HasSubstr("cut.avi: damaged: "));
  // With delta frames too: the scan of a file without its index takes the key frames from the
  // schedule the encoder recorded.
  EXPECT_TRUE(ReadBytes(Path("out.y4m")) ==
              MakeY4m(readable, kWidth, kHeight, ChromaLayout::k422, "C422"));
}

INSTANTIATE_TEST_SUITE_P(Truncated, ToolDamagedDecode,
                         ::testing::Values(Damage{"key_frames", "--motion=0"},
                                           Damage{"delta_frames", "--motion=1"}));

}  // namespace
