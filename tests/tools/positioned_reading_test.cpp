// SPDX-License-Identifier: BSD-2-Clause
// Frames read by position (each worker reading its own frames of a regular file) are the frames
// the sequential reader reads, with the same end: the same pictures, the same reason for a cut
// or a refusal, the same counts; and an encode from the file is the encode of the same bytes
// from a pipe, byte for byte, with the same messages and exit status.
#include <gmock/gmock.h>

#include <cstring>
#include <thread>

#include "formats/pictures/picture_source.h"
#include "tests/tools/tool_program.h"
#include "tests/tools/tool_test_support.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Input {
  const char* name;
  const char* file;  // its extension says the kind
  int frames;
  int odd_frame;    // y4m: this frame's line is "FRAME Ib" (-1: none)
  int cut_bytes;    // removed from the end
  int positioned;   // frames the positioned reader hands out before the sequential one goes on
  const char* end;  // the reason it ends ("" at a plain end)
};

void PrintTo(const Input& c, std::ostream* os) {
  *os << c.name;
}

constexpr Input kInputs[] = {
    {"y4m_plain", "in.y4m", 9, -1, 0, 9, ""},
    {"y4m_frame_parameter_in_the_middle", "in.y4m", 9, 5, 0, 5,
     "YUV4MPEG2 frame 5: per-frame parameters ('FRAME Ib') cannot be kept in an AVI file, which "
     "describes the whole stream once"},
    {"y4m_cut_inside_the_planes", "in.y4m", 9, -1, 100, 8,
     "input ends inside frame 8 (4508 of 4608 bytes)"},
    {"y4m_cut_inside_the_frame_line", "in.y4m", 9, -1, 4608 + 3, 8,
     "input ends inside the FRAME line of frame 8"},
    {"raw_yuy2", "in.yuy2", 7, -1, 0, 7, ""},
    {"raw_yuy2_cut", "in.yuy2", 7, -1, 10, 6,
     "input ends inside frame 6 (6134 of 6144 bytes; is --size right?)"},
};

std::vector<std::uint8_t> InputBytes(const Input& c) {
  std::vector<std::uint8_t> bytes;
  if (std::string(c.file).ends_with(".y4m")) {
    bytes = MakeY4m(c.frames, kWidth, kHeight, ChromaLayout::k420, "C420jpeg");
    if (c.odd_frame >= 0) {
      const std::size_t frame = PlanarSize(ChromaLayout::k420, kWidth, kHeight) + 6;
      const std::size_t header = bytes.size() - frame * static_cast<std::size_t>(c.frames);
      const auto at = static_cast<std::ptrdiff_t>(header + frame * c.odd_frame + 5);
      const std::string parameter = " Ib";
      bytes.insert(bytes.begin() + at, parameter.begin(), parameter.end());
    }
  } else {
    for (int i = 0; i < c.frames; ++i) AppendBytes(bytes, ClipYuy2Frame(i, kWidth, kHeight));
  }
  bytes.resize(bytes.size() - static_cast<std::size_t>(c.cut_bytes));
  return bytes;
}

SourceOptions OptionsOf(const Input& c) {
  SourceOptions options;
  if (!std::string(c.file).ends_with(".y4m")) {
    options.width = kWidth;
    options.height = kHeight;
  }
  return options;
}

// Everything a reader delivered, and how it ended.
struct Reading {
  std::vector<std::vector<std::uint8_t>> frames;
  ReadStatus last = ReadStatus::kFrame;
  std::string error, cut;
  std::uint64_t frames_read = 0, bytes_read = 0;
  int by_position = 0;
};

void ReadOn(PictureSource& source, Reading& r) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(SourceFrameSize(source)));
  while ((r.last = ReadSourceFrame(source, frame.data(), &r.error)) == ReadStatus::kFrame)
    r.frames.push_back(frame);
  r.cut = source.cut;
  r.frames_read = source.frames_read;
  r.bytes_read = source.bytes_read;
}

// As the encoder reads: frames claimed three at a time and read by position, out of order,
// then the stream read on. Each picture read by position is the conversion of its frame.
Reading ReadByPosition(PictureSource& source) {
  Reading r;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(SourceFrameSize(source)));
  std::vector<std::uint8_t> band(static_cast<std::size_t>(SourceBandSize(source)));
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(source.picture_size));
  std::vector<std::uint8_t> converted(picture.size());
  for (;;) {
    const std::uint64_t first = source.frames_read;
    std::uint32_t claimed = 0;
    if (!ClaimSourceFrames(source, 3, &claimed, &r.error)) {
      r.last = ReadStatus::kError;
      return r;
    }
    if (claimed == 0) break;
    r.frames.resize(r.frames.size() + claimed);
    for (std::uint32_t i = claimed; i-- > 0;) {
      EXPECT_EQ(ReadSourceFrameAt(source, first + i, frame.data(), &r.error), ReadStatus::kFrame);
      r.frames[first + i] = frame;
      EXPECT_EQ(ReadSourcePictureAt(source, first + i, band.data(), picture.data(), &r.error),
                ReadStatus::kFrame);
      ConvertSourceFrame(source, frame.data(), converted.data());
      EXPECT_TRUE(picture == converted) << "frame " << first + i;
    }
    r.by_position += static_cast<int>(claimed);
  }
  ReadOn(source, r);
  return r;
}

class PositionedReading : public ToolTest, public ::testing::WithParamInterface<Input> {};

TEST_P(PositionedReading, ReadsWhatTheStreamReaderReads) {
  const Input& c = GetParam();
  WriteBytes(Path(c.file), InputBytes(c));
  PictureSource positioned, sequential;
  std::string error;
  ASSERT_TRUE(OpenSource(Path(c.file), OptionsOf(c), positioned, &error)) << error;
  ASSERT_TRUE(OpenSource(Path(c.file), OptionsOf(c), sequential, &error)) << error;
  ASSERT_TRUE(positioned.positioned);
  const Reading by_position = ReadByPosition(positioned);
  Reading stream;
  ReadOn(sequential, stream);
  CloseSource(positioned);
  CloseSource(sequential);

  EXPECT_EQ(by_position.by_position, c.positioned);
  EXPECT_EQ(stream.frames.size(), static_cast<std::size_t>(c.odd_frame >= 0  ? c.odd_frame
                                                           : c.cut_bytes > 0 ? c.frames - 1
                                                                             : c.frames));
  EXPECT_TRUE(by_position.frames == stream.frames);
  EXPECT_EQ(by_position.last, stream.last);
  EXPECT_EQ(by_position.error, stream.error);
  EXPECT_EQ(by_position.cut, stream.cut);
  EXPECT_EQ(c.odd_frame >= 0 ? stream.error : stream.cut, c.end);
  EXPECT_EQ(by_position.frames_read, stream.frames_read);
  EXPECT_EQ(by_position.bytes_read, stream.bytes_read);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PositionedReading, ::testing::ValuesIn(kInputs));

// A file cut short after its frames were handed out: the read of the cut frame says what the
// stream reader says of the file as it now is, and the source ends before that frame.
// The picture read by position says the same of the cut frame wherever the cut lies: for y4m in
// the FRAME line, in the first band's luma, in the second band's luma (the first band's chroma
// then lies past the end) and in the chroma planes.
TEST_F(ToolTest, AFileCutAfterItsFramesWereHandedOutEndsAtTheCutFrame) {
  for (const Input& c : {kInputs[0], kInputs[4]})
    for (const int into_frame : {3, 700, 2600, 3500, 4000}) {
      SCOPED_TRACE(std::string(c.name) + ", cut " + std::to_string(into_frame) +
                   " bytes into frame 3");
      const std::vector<std::uint8_t> whole = InputBytes(c);
      WriteBytes(Path(c.file), whole);
      PictureSource source;
      std::string error;
      ASSERT_TRUE(OpenSource(Path(c.file), OptionsOf(c), source, &error)) << error;
      std::uint32_t claimed = 0;
      ASSERT_TRUE(ClaimSourceFrames(source, 5, &claimed, &error));
      ASSERT_EQ(claimed, 5u);
      const std::vector<std::uint8_t> cut(
          whole.begin(),
          whole.begin() + static_cast<std::ptrdiff_t>(source.frames_start +
                                                      source.raw_frame_size * 3 + into_frame));
      WriteBytes(Path(c.file), cut);
      std::vector<std::uint8_t> frame(static_cast<std::size_t>(SourceFrameSize(source)));
      std::vector<std::uint8_t> band(static_cast<std::size_t>(SourceBandSize(source)));
      std::vector<std::uint8_t> picture(static_cast<std::size_t>(source.picture_size));
      std::string picture_error;
      EXPECT_EQ(ReadSourceFrameAt(source, 2, frame.data(), &error), ReadStatus::kFrame);
      EXPECT_EQ(ReadSourcePictureAt(source, 2, band.data(), picture.data(), &picture_error),
                ReadStatus::kFrame);
      EXPECT_EQ(ReadSourceFrameAt(source, 3, frame.data(), &error), ReadStatus::kCut);
      EXPECT_EQ(ReadSourcePictureAt(source, 3, band.data(), picture.data(), &picture_error),
                ReadStatus::kCut);
      EXPECT_EQ(picture_error, error);
      EndSourceAt(source, 3, error);

      PictureSource stream;
      std::string stream_error;
      ASSERT_TRUE(OpenSource(Path(c.file), OptionsOf(c), stream, &stream_error));
      Reading r;
      ReadOn(stream, r);
      EXPECT_EQ(r.frames.size(), 3u);
      EXPECT_EQ(source.cut, r.cut);
      EXPECT_THAT(source.cut, ::testing::StartsWith("input ends inside "));
      EXPECT_THAT(source.cut, ::testing::HasSubstr("frame 3"));
      EXPECT_EQ(source.frames_read, r.frames_read);
      EXPECT_EQ(source.bytes_read, r.bytes_read);
      CloseSource(source);
      CloseSource(stream);
    }
}

// Pictures read by position a band of rows at a time, for heights that end inside a band (odd
// ones too, whose last 4:2:0 band has one chroma row more than half its rows) and one band
// exactly: the conversions of the frames the stream reader reads.
TEST_F(ToolTest, PicturesReadByPositionAreTheConversionsOfTheFrames) {
  struct Shape {
    int width, height;
    ChromaLayout layout;
    const char* tag;
  };
  for (const Shape& shape :
       {Shape{64, 48, ChromaLayout::k420, "C420jpeg"},
        Shape{64, 37, ChromaLayout::k420, "C420jpeg"}, Shape{62, 37, ChromaLayout::k422, "C422"},
        Shape{64, 32, ChromaLayout::k422, "C422"}, Shape{2, 1, ChromaLayout::k420, "C420jpeg"},
        Shape{64, 100, ChromaLayout::k422, "C422"}}) {
    SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " " +
                 shape.tag);
    WriteBytes(Path("in.y4m"), MakeY4m(3, shape.width, shape.height, shape.layout, shape.tag));
    PictureSource positioned, stream;
    std::string error;
    ASSERT_TRUE(OpenSource(Path("in.y4m"), {}, positioned, &error)) << error;
    ASSERT_TRUE(OpenSource(Path("in.y4m"), {}, stream, &error)) << error;
    std::uint32_t claimed = 0;
    ASSERT_TRUE(ClaimSourceFrames(positioned, 3, &claimed, &error));
    ASSERT_EQ(claimed, 3u);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(SourceBandSize(positioned)));
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(positioned.picture_size));
    std::vector<std::uint8_t> expected(picture.size());
    for (std::uint64_t i = 0; i < 3; ++i) {
      ASSERT_EQ(ReadSourcePicture(stream, expected.data(), &error), ReadStatus::kFrame);
      ASSERT_EQ(ReadSourcePictureAt(positioned, i, band.data(), picture.data(), &error),
                ReadStatus::kFrame);
      EXPECT_TRUE(picture == expected) << "frame " << i;
    }
    CloseSource(positioned);
    CloseSource(stream);
  }
}

// The encode of the file, every frame read by position (batches of one frame with a warm-up each
// under --memory 1, and with a key frame every frame), against the encode of the same bytes from
// a pipe, which only the stream reader can read.
TEST_P(PositionedReading, EncodesWhatAPipeOfTheSameBytesEncodes) {
  const Input& c = GetParam();
  const std::vector<std::uint8_t> bytes = InputBytes(c);
  WriteBytes(Path(c.file), bytes);
  const bool raw = !std::string(c.file).ends_with(".y4m");
  // One worker, which reads every frame itself; four, each reading its own.
  for (const char* mode : {"--motion", "--motion=0"})
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(mode) + " --threads " + threads);
      std::vector<std::string> options = {mode, "--threads", threads, "--memory", "1", "--quiet"};
      if (raw) options.insert(options.end(), {"--format", "yuy2", "--size", "64x48"});

      std::vector<std::string> args = {"encode", "-", Path("piped.avi")};
      args.insert(args.end(), options.begin(), options.end());
      int feed[2], errors[2];
      ASSERT_EQ(pipe(feed), 0);
      ASSERT_EQ(pipe(errors), 0);
      const pid_t child = StartToolProgram(args, feed[0], -1, errors[1], {feed[1], errors[0]});
      ASSERT_GE(child, 0);
      close(feed[0]);
      close(errors[1]);
      std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
          const ssize_t n = write(feed[1], bytes.data() + at, bytes.size() - at);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
        close(feed[1]);
      });
      const std::string piped_said = ReadToEnd(errors[0]);
      writer.join();
      const int piped_status = WaitForExit(child);

      args[1] = Path(c.file);
      args[2] = Path("file.avi");
      const Outcome file = RunCaptured(args);
      EXPECT_EQ(file.status, piped_status);
      std::string said = file.err;
      const std::string name = Path("file.avi");
      if (const std::size_t at = said.find(name); at != std::string::npos)
        said.replace(at, name.size(), Path("piped.avi"));
      EXPECT_EQ(said, piped_said);
      EXPECT_THAT(said, ::testing::HasSubstr(c.end));
      EXPECT_EQ(std::filesystem::exists(Path("file.avi")), c.odd_frame < 0);
      EXPECT_TRUE(ReadBytes(Path("file.avi")) == ReadBytes(Path("piped.avi")));
      std::filesystem::remove(Path("file.avi"));
      std::filesystem::remove(Path("piped.avi"));
    }
}

}  // namespace
