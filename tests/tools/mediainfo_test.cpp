// Our AVI files as another program sees them: mediainfo (Debian package mediainfo) must find an
// AVI container with one OVRX video stream of the right size, frame count, frame rate and stream
// size, in one RIFF segment and in many (OpenDML, AVIX segments). Skipped when mediainfo is not
// installed.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"
#include "tools/ovidrax/avi_reader.h"

namespace {

bool HaveMediainfo() {
  return std::system("command -v mediainfo >/dev/null 2>&1") == 0;
}

// The text mediainfo prints for one "--Inform" template, without the trailing newline.
std::string Mediainfo(const std::string& inform, const std::string& path) {
  const std::string command = "mediainfo '--Inform=" + inform + "' '" + path + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(mediainfo did not start)";
  std::string text;
  std::array<char, 512> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    text.append(buffer.data(), got);
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

struct MediainfoCase {
  const char* name;
  int frames;
  std::vector<std::string> encode_options;
  const char* frame_rate;  // as mediainfo prints it
  const char* profile;     // "OpenDML" once there are AVIX segments
  std::uint32_t min_segments;
};

void PrintTo(const MediainfoCase& c, std::ostream* os) {
  *os << c.name;
}

class MediainfoCheck : public ToolTest, public ::testing::WithParamInterface<MediainfoCase> {};

TEST_P(MediainfoCheck, SeesAnOvrxVideoStreamAsWritten) {
  if (!HaveMediainfo()) GTEST_SKIP() << "mediainfo is not installed (Debian package mediainfo)";
  const MediainfoCase& c = GetParam();
  constexpr int kWidth = 64, kHeight = 48;
  WriteBytes(Path("in.y4m"), MakeY4m(c.frames, kWidth, kHeight, ChromaLayout::k422, "C422"));
  std::vector<std::string> encode = {"encode", Path("in.y4m"), Path("clip.avi"), "--quiet"};
  encode.insert(encode.end(), c.encode_options.begin(), c.encode_options.end());
  ASSERT_EQ(Tool(encode), 0);

  AviFile file;
  std::string error;
  std::FILE* f = std::fopen(Path("clip.avi").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(ReadAvi(f, file, &error)) << error;
  std::fclose(f);
  ASSERT_GE(file.riff_segments, c.min_segments);
  std::uint64_t video_bytes = 0;
  for (const AviFrame& frame : file.frames) video_bytes += frame.size;

  EXPECT_EQ(
      Mediainfo("General;%Format%|%Format_Profile%|%VideoCount%|%AudioCount%", Path("clip.avi")),
      std::string("AVI|") + c.profile + "|1|");
  EXPECT_EQ(Mediainfo("Video;%Format%|%CodecID%|%Width%|%Height%|%FrameCount%|%FrameRate%",
                      Path("clip.avi")),
            "OVRX|OVRX|64|48|" + std::to_string(c.frames) + "|" + c.frame_rate);
  EXPECT_EQ(Mediainfo("Video;%StreamSize%", Path("clip.avi")), std::to_string(video_bytes));
}

// The stream's own rate (30000/1001), a rate given on the command line, and a segment limit low
// enough for many AVIX segments with their indexes.
INSTANTIATE_TEST_SUITE_P(
    Files, MediainfoCheck,
    ::testing::Values(MediainfoCase{"one_segment", 70, {"--motion"}, "29.970", "", 1},
                      MediainfoCase{
                          "rate_option", 30, {"--rate", "50/2", "--motion=0"}, "25.000", "", 1},
                      MediainfoCase{"opendml_segments",
                                    160,
                                    {"--motion", "--segment-limit", "65536"},
                                    "29.970",
                                    "OpenDML",
                                    4}));

}  // namespace
