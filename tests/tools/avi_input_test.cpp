// SPDX-License-Identifier: BSD-2-Clause
// AVI files as encode's input: uncompressed frames written by other programs (their chunk
// orders, JUNK chunks, "00db" chunks, with and without an idx1), by our own writer (OpenDML
// segments), and OVRX files coded again; dropped frames; what is refused, and how; and the index
// bound every command reads a file within.
#include <gmock/gmock.h>

#include <cstring>

#include "codec/colour_conversion.h"
#include "formats/avi/avi_reader.h"
#include "formats/avi/avi_writer.h"
#include "tests/tools/tool_test_support.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kWidth = 30;  // RGB24 rows of 90 bytes, padded to 92
constexpr int kHeight = 16;
constexpr int kFrames = 6;

// A chunk id as the file stores it.
std::uint32_t Id(const char* text) {
  return static_cast<std::uint32_t>(text[0]) | static_cast<std::uint32_t>(text[1]) << 8 |
         static_cast<std::uint32_t>(text[2]) << 16 | static_cast<std::uint32_t>(text[3]) << 24;
}

std::vector<std::uint8_t> Chunk(const char* id, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> out(8);
  PutU32(&out[0], Id(id));
  PutU32(&out[4], static_cast<std::uint32_t>(payload.size()));
  AppendBytes(out, payload);
  if (payload.size() % 2 != 0) out.push_back(0);
  return out;
}

std::vector<std::uint8_t> List(const char* type, const std::vector<std::uint8_t>& content) {
  std::vector<std::uint8_t> payload(4);
  PutU32(&payload[0], Id(type));
  AppendBytes(payload, content);
  return Chunk("LIST", payload);
}

// An AVI as another program writes one: the stream list's chunks in either order, JUNK in the
// header list and before the frames, frame chunks of any id, an idx1 or none.
struct ForeignAvi {
  std::uint32_t compression = 0;  // the format header's
  std::uint16_t bits = 24;
  std::int32_t width = kWidth, height = kHeight;
  std::uint32_t handler = Fourcc("DIB ");  // the stream header's
  std::uint32_t rate = 30000, scale = 1001;
  bool format_first = false;
  bool idx1 = true;
  const char* chunk_id = "00db";
  std::vector<std::vector<std::uint8_t>> frames;
};

std::vector<std::uint8_t> WriteForeign(const ForeignAvi& a) {
  std::vector<std::uint8_t> avih(56, 0);
  PutU32(&avih[16], static_cast<std::uint32_t>(a.frames.size()));
  PutU32(&avih[24], 1);
  PutU32(&avih[32], static_cast<std::uint32_t>(a.width));
  PutU32(&avih[36], static_cast<std::uint32_t>(a.height));
  std::vector<std::uint8_t> strh(56, 0);
  PutU32(&strh[0], kVids);
  PutU32(&strh[4], a.handler);
  PutU32(&strh[20], a.scale);
  PutU32(&strh[24], a.rate);
  PutU32(&strh[32], static_cast<std::uint32_t>(a.frames.size()));
  std::vector<std::uint8_t> strf(40, 0);
  PutU32(&strf[0], 40);
  PutU32(&strf[4], static_cast<std::uint32_t>(a.width));
  PutU32(&strf[8], static_cast<std::uint32_t>(a.height));
  PutU16(&strf[12], 1);
  PutU16(&strf[14], a.bits);
  PutU32(&strf[16], a.compression);
  std::vector<std::uint8_t> strl;
  AppendBytes(strl, Chunk(a.format_first ? "strf" : "strh", a.format_first ? strf : strh));
  AppendBytes(strl, Chunk("JUNK", std::vector<std::uint8_t>(13, 0)));
  AppendBytes(strl, Chunk(a.format_first ? "strh" : "strf", a.format_first ? strh : strf));
  std::vector<std::uint8_t> hdrl = Chunk("avih", avih);
  AppendBytes(hdrl, List("strl", strl));
  std::vector<std::uint8_t> movi, index;
  for (const std::vector<std::uint8_t>& f : a.frames) {
    std::vector<std::uint8_t> entry(16);
    PutU32(&entry[0], Id(a.chunk_id));
    PutU32(&entry[4], kAviifKeyframe);
    PutU32(&entry[8], static_cast<std::uint32_t>(4 + movi.size()));
    PutU32(&entry[12], static_cast<std::uint32_t>(f.size()));
    AppendBytes(index, entry);
    AppendBytes(movi, Chunk(a.chunk_id, f));
  }
  std::vector<std::uint8_t> riff(4);
  PutU32(&riff[0], kAviType);
  AppendBytes(riff, List("hdrl", hdrl));
  AppendBytes(riff, Chunk("JUNK", std::vector<std::uint8_t>(300, 0)));
  AppendBytes(riff, List("movi", movi));
  if (a.idx1) AppendBytes(riff, Chunk("idx1", index));
  return Chunk("RIFF", riff);
}

// The clip's YUY2 pictures, and the same pictures as UYVY frames.
std::vector<std::uint8_t> Yuy2(int i) {
  return ClipYuy2Frame(i, kWidth, kHeight);
}
std::vector<std::uint8_t> Uyvy(int i) {
  std::vector<std::uint8_t> f = Yuy2(i);
  UyvyToYuy2(f.data(), f.data(), f.size());
  return f;
}
// The clip's RGB pictures as a bitmap of 3 or 4 bytes per pixel, bottom-up or top-down.
std::vector<std::uint8_t> Bitmap(int i, int bytes_per_pixel, bool top_down) {
  const Picture p = ClipRgbFrame(i, kWidth, kHeight);
  const std::size_t in_stride = Rgb24Stride(kWidth);
  const std::size_t stride = (static_cast<std::size_t>(kWidth) * bytes_per_pixel + 3) & ~3u;
  std::vector<std::uint8_t> out(stride * kHeight, 0xee);  // padding that must not matter
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* in = &p.bgr[in_stride * static_cast<std::size_t>(y)];
    std::uint8_t* row = &out[stride * static_cast<std::size_t>(top_down ? kHeight - 1 - y : y)];
    for (int x = 0; x < kWidth; ++x) {
      std::memcpy(row + bytes_per_pixel * x, in + 3 * x, 3);
      if (bytes_per_pixel == 4) row[4 * x + 3] = static_cast<std::uint8_t>(x * 7 + y);
    }
  }
  return out;
}

// The frames of a decoded raw output, each size bytes.
std::vector<std::vector<std::uint8_t>> Split(const std::vector<std::uint8_t>& bytes,
                                             std::size_t size) {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size)
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  EXPECT_EQ(bytes.size() % size, 0u);
  return out;
}

struct Layout {
  const char* name;
  std::uint32_t compression;
  std::uint16_t bits;
  bool top_down;
  bool format_first;
  bool idx1;
  const char* chunk_id;
  std::uint32_t handler;  // the stream header's, which need not agree with the format header
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.name;
}

class ForeignLayouts : public ToolTest, public ::testing::WithParamInterface<Layout> {};

// YUV frames come back exactly; RGB frames are coded through the same conversion as the same
// pictures given as raw RGB24 rows, so both files decode to the same pictures.
TEST_P(ForeignLayouts, EncodeTheirPicturesExactly) {
  const Layout& l = GetParam();
  ForeignAvi a;
  a.compression = l.compression;
  a.bits = l.bits;
  a.height = l.top_down ? -kHeight : kHeight;
  a.format_first = l.format_first;
  a.idx1 = l.idx1;
  a.chunk_id = l.chunk_id;
  a.handler = l.handler;
  const bool rgb = l.compression == 0;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < kFrames; ++i) {
    a.frames.push_back(rgb                               ? Bitmap(i, l.bits / 8, l.top_down)
                       : l.compression == Fourcc("UYVY") ? Uyvy(i)
                                                         : Yuy2(i));
    AppendBytes(expected, rgb ? RgbRows(ClipRgbFrame(i, kWidth, kHeight)) : Yuy2(i));
  }
  WriteBytes(Path("in.avi"), WriteForeign(a));
  const Outcome encoded = RunCaptured({"encode", Path("in.avi"), Path("o.avi"), "--quiet"});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  const AviFile coded = ReadFile(Path("o.avi"));
  EXPECT_EQ(coded.frames.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(coded.video.rate, 30000u);
  EXPECT_EQ(coded.video.scale, 1001u);
  const char* out = rgb ? "o.rgb" : "o.yuy2";
  ASSERT_EQ(Tool({"decode", Path("o.avi"), Path(out), "--quiet"}), 0);
  if (!rgb) {
    EXPECT_TRUE(ReadBytes(Path(out)) == expected);
    return;
  }
  WriteBytes(Path("in.rgb"), expected);
  ASSERT_EQ(Tool({"encode", Path("in.rgb"), Path("raw.avi"), "--size",
                  std::to_string(kWidth) + "x" + std::to_string(kHeight), "--quiet"}),
            0);
  ASSERT_EQ(Tool({"decode", Path("raw.avi"), Path("raw.rgb"), "--quiet"}), 0);
  EXPECT_TRUE(ReadBytes(Path(out)) == ReadBytes(Path("raw.rgb")));
}

INSTANTIATE_TEST_SUITE_P(
    Avi, ForeignLayouts,
    ::testing::Values(
        Layout{"yuy2_format_first_no_index", Fourcc("YUY2"), 16, false, true, false, "00dc",
               Fourcc("YUY2")},
        Layout{"yuy2_under_a_stream_header_naming_ovrx", Fourcc("YUY2"), 16, false, false, true,
               "00db", Fourcc("OVRX")},
        Layout{"uyvy", Fourcc("UYVY"), 16, false, false, true, "00db", 0},
        // Packed YUV is top-down whatever the sign of the height.
        Layout{"yuy2_of_a_negative_height", Fourcc("YUY2"), 16, true, false, true, "00dc", 0},
        Layout{"rgb24_bottom_up", 0, 24, false, false, true, "00db", 0},
        Layout{"rgb24_top_down_no_index", 0, 24, true, true, false, "00db", Fourcc("DIB ")},
        Layout{"rgb32_bottom_up", 0, 32, false, false, true, "00db", 0},
        Layout{"rgb32_top_down", 0, 32, true, false, true, "00dc", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class AviInput : public ToolTest {};

// Zero-length chunks are dropped frames: the picture before again; before any picture, black.
TEST_F(AviInput, DroppedFramesRepeatThePictureBefore) {
  ForeignAvi a;
  a.compression = Fourcc("YUY2");
  a.bits = 16;
  const std::vector<int> source = {-1, 0, 1, 1, 1, 2};  // -1: dropped before any picture
  for (std::size_t i = 0; i < source.size(); ++i)
    a.frames.push_back(i == 0 || (i > 1 && source[i] == source[i - 1]) ? std::vector<std::uint8_t>{}
                                                                       : Yuy2(source[i]));
  // Named as a capture program may name it: the content says it is an AVI file.
  WriteBytes(Path("in.capture"), WriteForeign(a));
  ASSERT_EQ(Tool({"encode", Path("in.capture"), Path("o.avi"), "--quiet", "--threads", "3"}), 0);
  ASSERT_EQ(Tool({"decode", Path("o.avi"), Path("o.yuy2"), "--quiet"}), 0);
  const auto frames = Split(ReadBytes(Path("o.yuy2")), kWidth * kHeight * 2);
  ASSERT_EQ(frames.size(), source.size());
  for (std::size_t i = 1; i < source.size(); ++i)
    EXPECT_TRUE(frames[i] == Yuy2(source[i])) << "frame " << i;
  for (std::size_t b = 0; b < frames[0].size(); ++b)
    ASSERT_EQ(frames[0][b], b % 2 == 0 ? 16 : 128) << "byte " << b;
}

// Our writer's OpenDML layout (RIFF AVIX segments, standard indexes) with uncompressed frames.
TEST_F(AviInput, ReadsAllSegmentsOfAnOpenDmlFile) {
  AviVideoFormat f;
  f.width = kWidth;
  f.height = kHeight;
  f.handler = Fourcc("YUY2");
  f.format.assign(40, 0);
  PutU32(&f.format[0], 40);
  PutU32(&f.format[4], kWidth);
  PutU32(&f.format[8], kHeight);
  PutU16(&f.format[14], 16);
  PutU32(&f.format[16], Fourcc("YUY2"));
  constexpr int kMany = 100;  // 960 bytes each: a segment of 65536 bytes holds fewer than 68
  std::FILE* file = std::fopen(Path("in.avi").c_str(), "wb+");
  ASSERT_NE(file, nullptr);
  AviWriter w;
  std::string error;
  ASSERT_TRUE(AviWriterOpen(w, file, f, 65536, &error)) << error;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < kMany; ++i) {
    // Frames of their own so that each segment's can be told apart.
    std::vector<std::uint8_t> frame = Yuy2(i % kFrames);
    frame[0] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(
        AviWriterAddFrame(w, frame.data(), static_cast<std::uint32_t>(frame.size()), true, &error));
    for (int copy = 0; copy < 3; ++copy) {
      AppendBytes(expected, frame);
      if (copy < 2) {
        ASSERT_TRUE(AviWriterAddFrame(w, nullptr, 0, true, &error)) << error;
      }
    }
  }
  ASSERT_TRUE(AviWriterFinish(w, &error)) << error;
  std::fclose(file);
  ASSERT_GT(ReadFile(Path("in.avi")).riff_segments, 1u);
  ASSERT_EQ(Tool({"encode", Path("in.avi"), Path("o.avi"), "--quiet"}), 0);
  ASSERT_EQ(Tool({"decode", Path("o.avi"), Path("o.yuy2"), "--quiet"}), 0);
  EXPECT_TRUE(ReadBytes(Path("o.yuy2")) == expected);
}

// An OVRX file coded again with motion on: delta frames now, the same pictures, and the 4:2:0
// stream it came from still comes back exactly (the source description is carried over).
TEST_F(AviInput, OvrxIsCodedAgainWithThisRunsSettings) {
  WriteBytes(Path("in.y4m"), MakeY4m(20, kWidth, kHeight, ChromaLayout::k420, "Ip A1:1 C420jpeg"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("keys.avi"), "--motion=0", "--quiet"}), 0);
  for (const AviFrame& f : ReadFile(Path("keys.avi")).frames) ASSERT_TRUE(f.keyframe);
  const Outcome again =
      RunCaptured({"encode", Path("keys.avi"), Path("delta.avi"), "--motion", "--quiet"});
  ASSERT_EQ(again.status, 0) << again.err;
  const AviFile delta = ReadFile(Path("delta.avi"));
  ASSERT_EQ(delta.frames.size(), 20u);
  EXPECT_FALSE(delta.frames[1].keyframe);
  ASSERT_EQ(Tool({"decode", Path("delta.avi"), Path("o.y4m"), "--quiet"}), 0);
  EXPECT_TRUE(ReadBytes(Path("o.y4m")) == ReadBytes(Path("in.y4m")));
  // The one checks against the other as a reference, decoded too.
  EXPECT_EQ(Tool({"verify", Path("delta.avi"), Path("keys.avi"), "--quiet"}), 0);
  // And back: the delta frames decode in order into the pictures coded before.
  ASSERT_EQ(Tool({"encode", Path("delta.avi"), Path("keys2.avi"), "--motion=0", "--quiet"}), 0);
  ASSERT_EQ(Tool({"decode", Path("keys2.avi"), Path("o2.y4m"), "--quiet"}), 0);
  EXPECT_TRUE(ReadBytes(Path("o2.y4m")) == ReadBytes(Path("in.y4m")));
}

// A dropped frame between delta frames repeats the picture before it, and the delta frames after
// it decode against that picture as they were coded. A frame cut short ends the input before it.
TEST_F(AviInput, OvrxFramesDroppedOrDamaged) {
  std::vector<std::uint8_t> yuy2;
  for (int i = 0; i < 8; ++i) AppendBytes(yuy2, Yuy2(i));
  WriteBytes(Path("in.yuy2"), yuy2);
  ASSERT_EQ(
      Tool({"encode", Path("in.yuy2"), Path("a.avi"), "--size", "30x16", "--motion", "--quiet"}),
      0);
  const AviFile a = ReadFile(Path("a.avi"));
  ASSERT_FALSE(a.frames[3].keyframe);
  const std::vector<std::uint8_t> bytes = ReadBytes(Path("a.avi"));
  // a.avi again, with an empty chunk after frame 2, or frame 5 cut to half its size.
  auto rewrite = [&](const std::string& name, bool drop, bool cut) {
    std::FILE* file = std::fopen(Path(name).c_str(), "wb+");
    ASSERT_NE(file, nullptr);
    AviWriter w;
    std::string error;
    ASSERT_TRUE(AviWriterOpen(w, file, a.video, kDefaultSegmentLimit, &error)) << error;
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
      const AviFrame& f = a.frames[i];
      const std::uint32_t size = cut && i == 5 ? f.size / 2 : f.size;
      ASSERT_TRUE(AviWriterAddFrame(w, &bytes[f.offset], size, f.keyframe, &error)) << error;
      if (drop && i == 2) {
        ASSERT_TRUE(AviWriterAddFrame(w, nullptr, 0, false, &error)) << error;
      }
    }
    ASSERT_TRUE(AviWriterFinish(w, &error)) << error;
    std::fclose(file);
  };
  rewrite("dropped.avi", true, false);
  ASSERT_EQ(Tool({"encode", Path("dropped.avi"), Path("c.avi"), "--quiet"}), 0);
  ASSERT_EQ(Tool({"decode", Path("c.avi"), Path("c.yuy2"), "--quiet"}), 0);
  const auto frames = Split(ReadBytes(Path("c.yuy2")), kWidth * kHeight * 2);
  const std::vector<int> source = {0, 1, 2, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(frames.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i)
    EXPECT_TRUE(frames[i] == Yuy2(source[i])) << "frame " << i;

  rewrite("cut.avi", false, true);
  const Outcome r = RunCaptured({"encode", Path("cut.avi"), Path("d.avi"), "--quiet"});
  EXPECT_EQ(r.status, kExitCutShort);
  EXPECT_THAT(r.err, HasSubstr("kept 5 whole frames; stopped: frame 5: damaged"));
  EXPECT_EQ(ReadFile(Path("d.avi")).frames.size(), 5u);
}

// An RGB-sourced clip keeps its header's bit count: it decodes to the same RGB pictures.
TEST_F(AviInput, OvrxOfAnRgbSourceDecodesToTheSamePictures) {
  std::vector<std::uint8_t> rows;
  for (int i = 0; i < kFrames; ++i) AppendBytes(rows, RgbRows(ClipRgbFrame(i, kWidth, kHeight)));
  WriteBytes(Path("in.rgb"), rows);
  ASSERT_EQ(Tool({"encode", Path("in.rgb"), Path("a.avi"), "--size",
                  std::to_string(kWidth) + "x" + std::to_string(kHeight), "--quiet"}),
            0);
  ASSERT_EQ(Tool({"encode", Path("a.avi"), Path("b.avi"), "--motion", "--quiet"}), 0);
  EXPECT_EQ(GetU16(&ReadFile(Path("b.avi")).video.format[14]), 24);
  ASSERT_EQ(Tool({"decode", Path("a.avi"), Path("a.rgb"), "--quiet"}), 0);
  ASSERT_EQ(Tool({"decode", Path("b.avi"), Path("b.rgb"), "--quiet"}), 0);
  EXPECT_TRUE(ReadBytes(Path("a.rgb")) == ReadBytes(Path("b.rgb")));
}

// A frame whose size the format header does not explain, and headers announcing more frames
// than there are: the frames before are coded, the fault named, the exit status 3.
TEST_F(AviInput, FramesBeforeAFaultAreKept) {
  ForeignAvi a;
  a.compression = Fourcc("YUY2");
  a.bits = 16;
  for (int i = 0; i < 3; ++i) a.frames.push_back(Yuy2(i));
  a.frames.push_back(std::vector<std::uint8_t>(100, 1));
  a.frames.push_back(Yuy2(4));
  WriteBytes(Path("in.avi"), WriteForeign(a));
  Outcome r = RunCaptured({"encode", Path("in.avi"), Path("o.avi"), "--quiet"});
  EXPECT_EQ(r.status, kExitCutShort);
  EXPECT_THAT(r.err, HasSubstr("frame 3 holds 100 bytes, a 30x16 YUY2 frame is 960"));
  EXPECT_EQ(ReadFile(Path("o.avi")).frames.size(), 3u);

  a.frames.resize(3);
  std::vector<std::uint8_t> lying = WriteForeign(a);
  PutU32(&lying[12 + 12 + 8 + 16], 50);                  // avih's frame count
  PutU32(&lying[12 + 12 + (8 + 56) + 12 + 8 + 32], 50);  // strh's length
  WriteBytes(Path("lying.avi"), lying);
  r = RunCaptured({"encode", Path("lying.avi"), Path("l.avi"), "--quiet"});
  EXPECT_EQ(r.status, kExitCutShort);
  EXPECT_THAT(r.err, HasSubstr("announce 50 frames, only 3 found"));
  EXPECT_EQ(ReadFile(Path("l.avi")).frames.size(), 3u);
}

// A file of empty chunks would cost index memory far beyond its size in pictures: the index is
// read up to what --memory allows (1 MB: 16384 frames), and the frames listed are coded.
TEST_F(AviInput, AnIndexBeyondTheMemoryBoundIsReadUpToIt) {
  ForeignAvi a = [] {
    ForeignAvi y;
    y.compression = Fourcc("YUY2");
    y.bits = 16;
    return y;
  }();
  a.frames.assign(20000, {});
  a.frames[0] = Yuy2(0);
  WriteBytes(Path("in.avi"), WriteForeign(a));
  const Outcome r =
      RunCaptured({"encode", Path("in.avi"), Path("o.avi"), "--memory", "1", "--quiet"});
  EXPECT_EQ(r.status, kExitCutShort);
  EXPECT_THAT(r.err, HasSubstr("more than the memory bound allows: the first 16384 are read"));
  EXPECT_EQ(ReadFile(Path("o.avi")).frames.size(), 16384u);
}

// decode, verify and info read the index within the same bound: decode and verify within their
// --memory (1 MB: 16384 frames), info within the default (256 MB: 4194304 frames). The file is
// one coded frame and then empty chunks (dropped frames) to just past the bound, without idx1.
struct IndexBound {
  const char* name;
  std::vector<std::string> args;  // "@x": the folder's file x
  std::uint64_t bound;
  int status;
  const char* counted;  // what the run says of the frames it read
};

void PrintTo(const IndexBound& c, std::ostream* os) {
  *os << c.name;
}

class IndexBounds : public ToolTest, public ::testing::WithParamInterface<IndexBound> {};

TEST_P(IndexBounds, ReadTheIndexWithinTheMemoryBound) {
  const IndexBound& c = GetParam();
  WriteBytes(Path("in.yuy2"), Yuy2(0));
  ASSERT_EQ(Tool({"encode", Path("in.yuy2"), Path("one.avi"), "--size", "30x16", "--quiet"}), 0);
  const AviFile one = ReadFile(Path("one.avi"));
  ASSERT_EQ(one.frames.size(), 1u);
  const std::vector<std::uint8_t> bytes = ReadBytes(Path("one.avi"));
  ForeignAvi a;
  a.compression = kFourccOvrx;
  a.bits = 16;
  a.handler = kFourccOvrx;
  a.idx1 = false;
  a.chunk_id = "00dc";
  a.frames = {std::vector<std::uint8_t>(
      bytes.begin() + static_cast<std::ptrdiff_t>(one.frames[0].offset),
      bytes.begin() + static_cast<std::ptrdiff_t>(one.frames[0].offset + one.frames[0].size))};
  std::vector<std::uint8_t> file = WriteForeign(a);
  // movi is the file's last list: the empty chunks go at its end, and both sizes grow.
  const std::uint64_t empties = c.bound + 100;
  const std::uint32_t grown = static_cast<std::uint32_t>(8 * empties);
  const std::size_t movi = std::string(file.begin(), file.end()).rfind("movi");
  ASSERT_NE(movi, std::string::npos);
  PutU32(&file[4], GetU32(&file[4]) + grown);
  PutU32(&file[movi - 4], GetU32(&file[movi - 4]) + grown);
  std::vector<std::uint8_t> empty = Chunk("00dc", {});
  file.reserve(file.size() + grown);
  for (std::uint64_t i = 0; i < empties; ++i) AppendBytes(file, empty);
  WriteBytes(Path("in.avi"), file);
  file = {};

  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(arg[0] == '@' ? Path(arg.substr(1)) : arg);
  const Outcome r = RunCaptured(args);
  EXPECT_EQ(r.status, c.status);
  const std::string n = std::to_string(c.bound);
  EXPECT_THAT(
      r.err, HasSubstr("the file lists more than " + n +
                       " frames, more than the memory bound allows: the first " + n + " are read"));
  EXPECT_THAT(r.out + r.err, HasSubstr(c.counted));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, IndexBounds,
    ::testing::Values(
        IndexBound{"decode",
                   {"decode", "@in.avi", "@o.yuy2", "--memory", "1"},
                   16384,
                   kExitCutShort,
                   "o.yuy2: 16384 frames,"},
        IndexBound{"verify",
                   {"verify", "@in.avi", "--memory", "1"},
                   16384,
                   kExitFailed,
                   "16384 frames checked: 0 bad, the file is damaged"},
        IndexBound{"info", {"info", "@in.avi"}, 4194304, kExitFailed, "frames:      4194304 ("}),
    [](const ::testing::TestParamInfo<IndexBound>& p) { return std::string(p.param.name); });

struct Refused {
  const char* name;
  ForeignAvi avi;
  std::vector<std::string> args;  // "@x": the folder's file x (in.avi or in.yuy2: the file)
  const char* message;
};

void PrintTo(const Refused& r, std::ostream* os) {
  *os << r.name;
}

ForeignAvi Yuy2Avi(int frame_size = kWidth * kHeight * 2) {
  ForeignAvi a;
  a.compression = Fourcc("YUY2");
  a.bits = 16;
  a.frames.assign(2, std::vector<std::uint8_t>(static_cast<std::size_t>(frame_size), 90));
  return a;
}

ForeignAvi With(ForeignAvi a, std::uint32_t compression, std::uint16_t bits) {
  a.compression = compression;
  a.bits = bits;
  return a;
}

class AviRefusals : public ToolTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(AviRefusals, SayWhatTheFileHoldsAndWhatTheToolDoes) {
  const Refused& c = GetParam();
  const std::string file = c.args[1] == "@in.yuy2" ? "in.yuy2" : "in.avi";
  WriteBytes(Path(file), WriteForeign(c.avi));
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a[0] == '@' ? Path(a.substr(1)) : a);
  const Outcome r = RunCaptured(args);
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_THAT(r.err, HasSubstr(c.message));
  EXPECT_THAT(r.err, Not(HasSubstr("(code")));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("o.avi")));
}

const std::vector<std::string> kEncode = {"encode", "@in.avi", "@o.avi"};

INSTANTIATE_TEST_SUITE_P(
    Avi, AviRefusals,
    ::testing::Values(
        Refused{"foreign_compression", With(Yuy2Avi(), Fourcc("MJPG"), 24), kEncode,
                "compressed as 'MJPG' (30x16, 24 bits): ovidrax encode reads AVI files of "
                "uncompressed YUY2, UYVY, RGB24 or RGB32 frames, or of OVRX"},
        Refused{"bitfields", With(Yuy2Avi(), 3, 32), kEncode, "BI_BITFIELDS"},
        Refused{"palette", With(Yuy2Avi(), 0, 8), kEncode, "8-bit RGB (30x16, 8 bits), a palette"},
        Refused{"ovrx_of_8_bits", With(Yuy2Avi(), kFourccOvrx, 8), kEncode,
                "OVRX frames 8 bits per pixel; OVRX has 16, 24 or 32"},
        Refused{"yuy2_of_12_bits", With(Yuy2Avi(), Fourcc("YUY2"), 12), kEncode,
                "YUY2 frames 12 bits per pixel; YUY2 has 16"},
        Refused{"rgb24_header_over_rgb32_frames", With(Yuy2Avi(kWidth* kHeight * 4), 0, 24),
                kEncode,
                "frame 0 holds 1920 bytes, a 30x16 RGB24 frame is 1472: the format header "
                "does not describe the frames"},
        Refused{"ovrx_frames_larger_than_any_coded_frame", With(Yuy2Avi(70000), kFourccOvrx, 16),
                kEncode, "frame 0 holds 70000 bytes, more than any coded 30x16 frame"},
        Refused{"no_rate",
                [] {
                  ForeignAvi a = Yuy2Avi();
                  a.scale = 0;
                  return a;
                }(),
                kEncode, "gives no frame rate (30000/0 frames per second): give --rate"},
        Refused{"format_yuy2_on_an_avi",
                Yuy2Avi(),
                {"encode", "@in.avi", "@o.avi", "--format", "yuy2", "--size", "30x16"},
                "is an AVI file, not raw yuy2 frames: --format yuy2 would read its headers as "
                "pixels"},
        Refused{"size_on_an_avi_of_another_name",
                Yuy2Avi(),
                {"encode", "@in.yuy2", "@o.avi", "--size", "30x16"},
                "--size does not apply to avi input"},
        Refused{"size_on_an_avi",
                Yuy2Avi(),
                {"encode", "@in.avi", "@o.avi", "--size", "30x16"},
                "--size does not apply to avi input"},
        Refused{"decode_of_uncompressed",
                Yuy2Avi(),
                {"decode", "@in.avi", "@o.yuy2"},
                "holds uncompressed YUY2 video (30x16), not OVRX: decode reads OVRX files; to "
                "compress this one, run: ovidrax encode"},
        Refused{"verify_of_foreign_compression",
                With(Yuy2Avi(), Fourcc("MJPG"), 24),
                {"verify", "@in.avi"},
                "holds video compressed as 'MJPG' (30x16, 24 bits)"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
