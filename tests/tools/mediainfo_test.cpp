// SPDX-License-Identifier: BSD-2-Clause
// Our AVI files as another program sees them: mediainfo (Debian package mediainfo) must find an
// AVI container with one OVRX video stream of the right size, frame count, frame rate and stream
// size, in one RIFF segment and in many (OpenDML, AVIX segments), with the source's pixel aspect
// and interlacing from the video properties header. Skipped when mediainfo is not installed.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/avi/avi_reader.h"
#include "tests/tools/tool_test_support.h"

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
  const char* y4m_fields;
  std::vector<std::string> encode_options;
  const char* frame_rate;  // as mediainfo prints it
  const char* profile;     // "OpenDML" once there are AVIX segments
  std::uint32_t min_segments;
  const char* picture;  // aspect ratio, pixel aspect ratio, scan type and order
};

void PrintTo(const MediainfoCase& c, std::ostream* os) {
  *os << c.name;
}

class MediainfoCheck : public ToolTest, public ::testing::WithParamInterface<MediainfoCase> {};

TEST_P(MediainfoCheck, SeesAnOvrxVideoStreamAsWritten) {
  if (!HaveMediainfo()) GTEST_SKIP() << "mediainfo is not installed (Debian package mediainfo)";
  const MediainfoCase& c = GetParam();
  constexpr int kWidth = 64, kHeight = 48;
  WriteBytes(Path("in.y4m"), MakeY4m(c.frames, kWidth, kHeight, ChromaLayout::k422, c.y4m_fields));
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
  EXPECT_EQ(Mediainfo("Video;%DisplayAspectRatio%|%PixelAspectRatio%|%ScanType%|%ScanOrder%",
                      Path("clip.avi")),
            c.picture);
}

// The stream's own rate (30000/1001), a rate given on the command line, a segment limit low
// enough for many AVIX segments with their indexes, and pixel aspect and interlacing.
INSTANTIATE_TEST_SUITE_P(
    Files, MediainfoCheck,
    ::testing::Values(
        MediainfoCase{
            "one_segment", 70, "C422", {"--motion"}, "29.970", "", 1, "1.333|1.000|Progressive|"},
        MediainfoCase{"rate_option",
                      30,
                      "Ip C422",
                      {"--rate", "50/2", "--motion=0"},
                      "25.000",
                      "",
                      1,
                      "1.333|1.000|Progressive|"},
        MediainfoCase{"opendml_segments",
                      160,
                      "C422",
                      {"--motion", "--segment-limit", "65536"},
                      "29.970",
                      "OpenDML",
                      4,
                      "1.333|1.000|Progressive|"},
        MediainfoCase{"interlaced_top_first",
                      10,
                      "It A4:3 C422",
                      {},
                      "29.970",
                      "",
                      1,
                      "1.778|1.333|Interlaced|TFF"},
        MediainfoCase{"interlaced_bottom_first",
                      10,
                      "Ib A10:11 C422",
                      {},
                      "29.970",
                      "",
                      1,
                      "1.212|0.909|Interlaced|BFF"}));

}  // namespace
