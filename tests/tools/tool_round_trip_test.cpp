// SPDX-License-Identifier: BSD-2-Clause
// Round trips through files for every input kind, the thread-count independence of the output,
// the key-frame schedule, ranges, and the tool's handling of outputs and settings.
#include <gmock/gmock.h>

#include "codec/colour_conversion.h"
#include "formats/avi/avi_reader.h"
#include "tests/tools/tool_test_support.h"

namespace {

// The tests drive the tool's encode, decode and verify commands on synthetic clips written to the
// test's own folder, then compare the resulting files byte for byte. A typical test writes an
// input, encodes it to an AVI file, decodes that and checks the result against the input or
// against a stream built separately. Where the frame structure or rate matters, the AVI file is
// read back directly. Later steps reuse files left by earlier ones, so the order of runs within a
// test counts, and a run that writes over an earlier output needs --force. The size here must
// agree with the literal 64x48 in options and headers.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Gives one flag per frame in file order, so comparing the result with an expected vector checks
// the number of frames as well as the schedule.
std::vector<bool> KeyFlags(const AviFile& file) {
  std::vector<bool> keys;
  for (const AviFrame& f : file.frames) keys.push_back(f.keyframe);
  return keys;
}

// The two field strings differ where decoding has to add something the input left out, as with a
// missing chroma tag.
struct Y4mCase {
  const char* name;
  ChromaLayout layout;
  const char* fields;           // as the input writes them
  const char* expected_fields;  // as the decoded stream writes them
  // Separate from kHeight so that a case can use an odd height: at 47 rows the last 4:2:0 chroma
  // row belongs to a single luma row.
  int height;
};

// Listed by name ("Chroma/Y4mRoundTrip.DecodingReturnsTheInputStreamExactly/c422").
void PrintTo(const Y4mCase& c, std::ostream* os) {
  *os << c.name;
}

class Y4mRoundTrip : public ToolTest, public ::testing::WithParamInterface<Y4mCase> {};

// The expected stream is built from the same clip as the input with the other field string, so the
// pictures must match exactly and a difference is allowed in the stream header alone.
TEST_P(Y4mRoundTrip, DecodingReturnsTheInputStreamExactly) {
  const Y4mCase& c = GetParam();
  const std::vector<std::uint8_t> input = MakeY4m(70, kWidth, c.height, c.layout, c.fields);
  WriteBytes(Path("in.y4m"), input);
  // With key frames 64 apart, 70 frames make one full chain and the start of a second (frames 64
  // to 69), so the round trip crosses a key frame inside the clip.
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("clip.avi"), "--motion", "--quiet"}), 0);
  ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("out.y4m"), "--quiet"}), 0);
  std::vector<std::uint8_t> expected = MakeY4m(70, kWidth, c.height, c.layout, c.expected_fields);
  EXPECT_TRUE(ReadBytes(Path("out.y4m")) == expected);
  // The reference is the original input, not the decoded stream, so an input without a chroma tag
  // must be understood here just as encode understood it.
  EXPECT_EQ(Tool({"verify", Path("clip.avi"), Path("in.y4m"), "--quiet"}), 0);
}

// Interlacing, aspect ratio and X fields must come back in the order they were written. In the
// case without a chroma tag, "Ip A10:11" comes back with C420jpeg added at the end.
INSTANTIATE_TEST_SUITE_P(
    Chroma, Y4mRoundTrip,
    ::testing::Values(
        Y4mCase{"jpeg", ChromaLayout::k420, "C420jpeg", "C420jpeg", kHeight},
        Y4mCase{"mpeg2_interlaced", ChromaLayout::k420, "It A1:1 C420mpeg2 XYSCSS=420MPEG2",
                "It A1:1 C420mpeg2 XYSCSS=420MPEG2", kHeight},
        Y4mCase{"paldv_odd_height", ChromaLayout::k420, "C420paldv Ib", "C420paldv Ib", 47},
        Y4mCase{"plain_420", ChromaLayout::k420, "C420 XCOLORRANGE=FULL", "C420 XCOLORRANGE=FULL",
                kHeight},
        Y4mCase{"no_tag_is_420jpeg", ChromaLayout::k420, "Ip A10:11", "Ip A10:11 C420jpeg",
                kHeight},
        Y4mCase{"c422", ChromaLayout::k422, "Ip C422 XCOLORRANGE=LIMITED",
                "Ip C422 XCOLORRANGE=LIMITED", kHeight}));

std::vector<std::uint8_t> RawClip(int frames, bool uyvy) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < frames; ++i) {
    std::vector<std::uint8_t> f = ClipYuy2Frame(i, kWidth, kHeight);
    // The conversion is used backwards here: it swaps the two bytes of each pair, which is its own
    // inverse, so YUY2 becomes UYVY. Source and destination are the same buffer.
    if (uyvy) UyvyToYuy2(f.data(), f.data(), f.size());
    AppendBytes(out, f);
  }
  return out;
}

TEST_F(ToolTest, RawPackedInputRoundTripsExactlyInEitherByteOrder) {
  for (const char* ext : {"yuy2", "uyvy"}) {
    SCOPED_TRACE(ext);
    // No option names the byte order; the file extension is what tells the two formats apart, for
    // the input and the output alike.
    const std::string in = Path(std::string("in.") + ext), out = Path(std::string("out.") + ext);
    const std::vector<std::uint8_t> raw = RawClip(20, std::string(ext) == "uyvy");
    WriteBytes(in, raw);
    // Raw input has no header, so the size must be given. The rate is deliberately not in lowest
    // terms: the checks below expect 50 and 2 to be stored as given, not reduced to 25 and 1.
    ASSERT_EQ(Tool({"encode", in, Path("clip.avi"), "--size", "64x48", "--rate", "50/2", "--motion",
                    "--force", "--quiet"}),
              0);
    const AviFile file = ReadFile(Path("clip.avi"));
    EXPECT_EQ(file.video.rate, 50u);
    EXPECT_EQ(file.video.scale, 2u);
    ASSERT_EQ(Tool({"decode", Path("clip.avi"), out, "--force", "--quiet"}), 0);
    EXPECT_TRUE(ReadBytes(out) == raw);
    EXPECT_EQ(Tool({"verify", Path("clip.avi"), in, "--size", "64x48", "--quiet"}), 0);
  }
}

// RGB goes through the codec's colour conversion: the decoded pictures are the conversion's
// round trip of the input, and verify accepts the input as the reference.
TEST_F(ToolTest, RgbAndPpmInputDecodeToTheCodecsConversionOfTheInput) {
  // The same pictures are collected as bare rows, as one stream of PPM images and as separate
  // files, while expected holds what each of them must decode to.
  std::vector<std::uint8_t> raw, ppm, expected;
  for (int i = 0; i < 12; ++i) {
    const Picture p = ClipRgbFrame(i, kWidth, kHeight);
    AppendBytes(raw, RgbRows(p));
    // The comment line is legal in a PPM header and has to be skipped on input; the headers the
    // tool writes, checked further down, have none.
    const std::string header = "P6\n# frame\n64 48\n255\n";
    std::vector<std::uint8_t> image(header.begin(), header.end());
    AppendBytes(image, RgbRows(p));
    AppendBytes(ppm, image);
    // Adding 100 and dropping the first digit pads the number to two places: frame 7 gives "107",
    // then "07", so frame07.ppm fits the pattern frame%02d.ppm.
    WriteBytes(Path("frame" + std::to_string(100 + i).substr(1) + ".ppm"), image);
    std::vector<std::uint8_t> yuy2(kWidth * kHeight * 2);
    // Copied for its dimensions and buffer size; the conversion back overwrites the pixels.
    Picture back = p;
    Rgb24ToYuy2(p.bgr.data(), yuy2.data(), kWidth, kHeight);
    Yuy2ToRgb24(yuy2.data(), back.bgr.data(), kWidth, kHeight);
    AppendBytes(expected, RgbRows(back));
  }
  WriteBytes(Path("in.rgb"), raw);
  WriteBytes(Path("in.ppm"), ppm);
  struct Input {
    std::vector<std::string> args;
  };
  // The first entry is the input path and the rest are options that encode and verify both need:
  // raw RGB has to be told its size, while PPM carries it.
  const std::vector<Input> inputs = {
      {{Path("in.rgb"), "--size", "64x48"}},
      {{Path("in.ppm")}},
      {{Path("frame%02d.ppm")}},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.args[0]);
    std::vector<std::string> encode = {"encode",   input.args[0], Path("clip.avi"),
                                       "--motion", "--force",     "--quiet"};
    encode.insert(encode.end(), input.args.begin() + 1, input.args.end());
    ASSERT_EQ(Tool(encode), 0);
    // Shows that the concatenated PPM stream is split into its 12 images and that the numbered
    // files are read from 00 through 11.
    EXPECT_EQ(ReadFile(Path("clip.avi")).frames.size(), 12u);
    ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("out.rgb"), "--force", "--quiet"}), 0);
    EXPECT_TRUE(ReadBytes(Path("out.rgb")) == expected);
    std::vector<std::string> verify = {"verify", Path("clip.avi"), input.args[0], "--quiet"};
    verify.insert(verify.end(), input.args.begin() + 1, input.args.end());
    EXPECT_EQ(Tool(verify), 0);
  }
  // The PPM output is the same pictures with a header each.
  ASSERT_EQ(Tool({"decode", Path("clip.avi"), Path("out.ppm"), "--quiet"}), 0);
  // clip.avi is still the one made from the numbered files in the last pass of the loop. Each
  // picture is 64 * 48 * 3 = 9216 bytes, so picture 1 is taken from bytes 9216 to 18431 of
  // expected.
  std::vector<std::uint8_t> expected_ppm;
  for (int i = 0; i < 12; ++i) {
    const std::string header = "P6\n64 48\n255\n";
    expected_ppm.insert(expected_ppm.end(), header.begin(), header.end());
    expected_ppm.insert(expected_ppm.end(), expected.begin() + i * kWidth * kHeight * 3,
                        expected.begin() + (i + 1) * kWidth * kHeight * 3);
  }
  EXPECT_TRUE(ReadBytes(Path("out.ppm")) == expected_ppm);
  // RGB pictures cannot come back as YUV without another, lossy conversion: refused.
  EXPECT_EQ(Tool({"decode", Path("clip.avi"), Path("out.y4m"), "--quiet"}), 1);
  // The refusal must come without leaving an output file behind.
  EXPECT_THAT(Listing(), ::testing::Not(::testing::Contains("out.y4m")));
}

// The batches, warm-ups and threads must not show in the file: one, three and eight threads,
// with a budget small enough to force one-frame batches, all give the same bytes.
TEST_F(ToolTest, OutputIsTheSameForEveryThreadCountAndBudget) {
  // 140 frames give chains starting at 0, 64 and 128, the last one just 12 frames long, so there
  // are several chains to share out and they are of unequal length.
  WriteBytes(Path("in.y4m"), MakeY4m(140, kWidth, kHeight, ChromaLayout::k422, "C422"));
  for (const char* mode : {"--motion", "--ensure"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("a.avi"), mode, "--threads", "1", "--force",
                    "--quiet"}),
              0);
    ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("b.avi"), mode, "--threads", "3", "--force",
                    "--quiet"}),
              0);
    ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("c.avi"), mode, "--threads", "8", "--memory",
                    "1", "--force", "--quiet"}),
              0);
    const std::vector<std::uint8_t> a = ReadBytes(Path("a.avi"));
    EXPECT_TRUE(a == ReadBytes(Path("b.avi")));
    EXPECT_TRUE(a == ReadBytes(Path("c.avi")));
    // Verifying one file is enough, as the three have just been compared; it also runs verify
    // itself under the tight budget.
    EXPECT_EQ(Tool({"verify", Path("c.avi"), Path("in.y4m"), "--threads", "8", "--memory", "1",
                    "--quiet"}),
              0);
  }
}

TEST_F(ToolTest, MotionMakesKeyFramesEvery64FramesAndDeltaFramesBetween) {
  WriteBytes(Path("in.y4m"), MakeY4m(140, kWidth, kHeight, ChromaLayout::k420, "C420jpeg"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("m.avi"), "--motion", "--quiet"}), 0);
  std::vector<bool> expected(140);
  // True for frames 0, 64 and 128.
  for (int i = 0; i < 140; ++i) expected[static_cast<std::size_t>(i)] = i % 64 == 0;
  EXPECT_EQ(KeyFlags(ReadFile(Path("m.avi"))), expected);
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("k.avi"), "--motion=0", "--quiet"}), 0);
  EXPECT_EQ(KeyFlags(ReadFile(Path("k.avi"))), std::vector<bool>(140, true));
}

// --motion sets the codec's switch for the run without touching the user's profile files; without
// it the user's own setting applies.
TEST_F(ToolTest, SwitchesApplyToTheRunAndLeaveTheUsersProfileAlone) {
  // This lies in the folder XDG_CONFIG_HOME points to, which the last check of the test confirms.
  const std::string profile = Path("config/ovidrax/predictor.ini");
  // The trailing comment line matters to the byte comparison below: a tool that rewrote the
  // settings and dropped it would be noticed.
  const std::vector<std::uint8_t> user = {'[', 'd', 'e', 'b', 'u', 'g', ']',  '\n', 'm', 'o',
                                          't', 'i', 'o', 'n', '=', '1', '\n', ';',  'x', '\n'};
  WriteBytes(profile, user);
  WriteBytes(Path("in.y4m"), MakeY4m(10, kWidth, kHeight, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("user.avi"), "--quiet"}), 0);
  // Frame 0 is a key frame with or without motion, so frame 1 is the first that shows which
  // setting was used.
  EXPECT_EQ(KeyFlags(ReadFile(Path("user.avi")))[1], false);  // the user's motion=1
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("off.avi"), "--motion=0", "--quiet"}), 0);
  EXPECT_EQ(KeyFlags(ReadFile(Path("off.avi"))), std::vector<bool>(10, true));
  EXPECT_TRUE(ReadBytes(profile) == user);
  // The runs must also leave the environment of this process pointing at the user's folder.
  EXPECT_STREQ(std::getenv("XDG_CONFIG_HOME"), Path("config").c_str());
}

TEST_F(ToolTest, FrameRangeDecodesFromTheKeyFrameBeforeIt) {
  // 90 frames put key frames at 0 and 64, so the ranges below can start inside either chain or
  // span the boundary.
  WriteBytes(Path("in.y4m"), MakeY4m(90, kWidth, kHeight, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("m.avi"), "--motion", "--quiet"}), 0);
  ASSERT_EQ(Tool({"decode", Path("m.avi"), Path("all.yuy2"), "--quiet"}), 0);
  const std::vector<std::uint8_t> all = ReadBytes(Path("all.yuy2"));
  const std::size_t frame = kWidth * kHeight * 2;
  struct Range {
    const char* text;
    // Both ends are inclusive, as in the option's text.
    std::size_t first, last;
  };
  // 70-75 needs frames 64 to 69 decoded but not written, and 63-64 ends one chain and begins the
  // next. An open end runs to the last frame, 89, and an end past the clip is cut back to it.
  for (const Range& r : {Range{"70-75", 70, 75}, Range{"10-10", 10, 10}, Range{"63-64", 63, 64},
                         Range{"80-", 80, 89}, Range{"85-500", 85, 89}}) {
    SCOPED_TRACE(r.text);
    ASSERT_EQ(Tool({"decode", Path("m.avi"), Path("part.yuy2"), "--frames", r.text, "--force",
                    "--quiet"}),
              0);
    // The inclusive last frame becomes an exclusive end by adding one. With 6144 bytes per frame,
    // 70-75 is bytes 430080 up to, but not including, 466944.
    const std::vector<std::uint8_t> expected(
        all.begin() + static_cast<std::ptrdiff_t>(r.first * frame),
        all.begin() + static_cast<std::ptrdiff_t>((r.last + 1) * frame));
    EXPECT_TRUE(ReadBytes(Path("part.yuy2")) == expected);
    // verify --frames takes the range's decode as its reference.
    EXPECT_EQ(Tool({"verify", Path("m.avi"), Path("part.yuy2"), "--frames", r.text, "--size",
                    "64x48", "--quiet"}),
              0);
  }
  // Against the whole clip, a range's decode is a reference that ends early, and says so.
  ::testing::internal::CaptureStderr();
  // part.yuy2 still holds the last range of the loop, frames 85 to 89, which is where the 5
  // pictures in the message come from. Reordering the ranges would change that number.
  EXPECT_EQ(Tool({"verify", Path("m.avi"), Path("part.yuy2"), "--size", "64x48", "--quiet"}), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("the reference ends after 5 pictures: frames 5 to 89 have no "
                                   "reference to compare with"));
  // Frames count from 0, so 90 is already past the end. Unlike an end that is too large, a start
  // beyond the clip is an error.
  EXPECT_EQ(Tool({"decode", Path("m.avi"), Path("none.yuy2"), "--frames", "90-95", "--quiet"}), 1);
}

TEST_F(ToolTest, ExistingOutputsAreKeptAndFailedRunsLeaveNoFile) {
  std::vector<std::uint8_t> input = MakeY4m(5, kWidth, kHeight, ChromaLayout::k422, "C422");
  WriteBytes(Path("in.y4m"), input);
  WriteBytes(Path("out.avi"), {1, 2, 3});
  EXPECT_EQ(Tool({"encode", Path("in.y4m"), Path("out.avi"), "--quiet"}), 1);
  EXPECT_TRUE(ReadBytes(Path("out.avi")) == std::vector<std::uint8_t>({1, 2, 3}));
  // Besides showing that --force replaces the file, this leaves a valid AVI for the decode below,
  // so that its failure comes from the existing out.y4m and not from a bad input.
  EXPECT_EQ(Tool({"encode", Path("in.y4m"), Path("out.avi"), "--force", "--quiet"}), 0);
  WriteBytes(Path("out.y4m"), {4});
  EXPECT_EQ(Tool({"decode", Path("out.avi"), Path("out.y4m"), "--quiet"}), 1);
  EXPECT_TRUE(ReadBytes(Path("out.y4m")) == std::vector<std::uint8_t>({4}));

  // A failed run (an input the codec cannot take) leaves neither the output nor a temporary file.
  const std::string odd = "YUV4MPEG2 W63 H48 F25:1 C422\nFRAME\n" + std::string(63 * 48 * 2, 'x');
  WriteBytes(Path("odd.y4m"), std::vector<std::uint8_t>(odd.begin(), odd.end()));
  EXPECT_EQ(Tool({"encode", Path("odd.y4m"), Path("odd.avi"), "--quiet"}), 1);
  // The exact listing rules out odd.avi and stray temporary files alike.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.y4m", "odd.y4m", "out.avi", "out.y4m"}));
}

// The message is a part of the error text that must appear, not the whole of it.
struct Refusal {
  const char* name;
  const char* header;
  const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class Y4mRefusal : public ToolTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Y4mRefusal, NamesWhatItCannotTake) {
  // 10000 bytes are more than an 8-bit 4:4:4 picture of 64x48 takes (9216), so such a stream is
  // refused for its header and not for a short frame.
  std::string stream = std::string(GetParam().header) + "\nFRAME\n" + std::string(10000, 'x');
  WriteBytes(Path("in.y4m"), std::vector<std::uint8_t>(stream.begin(), stream.end()));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Tool({"encode", Path("in.y4m"), Path("out.avi"), "--quiet"}), 1);
  // The reason must reach standard error even though the run is quiet.
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(GetParam().message));
  EXPECT_EQ(Listing(), std::vector<std::string>{"in.y4m"});
}

// The last header is the valid magic without its final 2, so accepting a mere prefix would fail
// here. Others leave out a required field or give a rate that would divide by zero.
INSTANTIATE_TEST_SUITE_P(
    Unsupported, Y4mRefusal,
    ::testing::Values(
        Refusal{"c444", "YUV4MPEG2 W64 H48 F25:1 C444", "only 4:2:0 and 4:2:2"},
        Refusal{"c444alpha", "YUV4MPEG2 W64 H48 F25:1 C444alpha", "only 4:2:0 and 4:2:2"},
        Refusal{"c411", "YUV4MPEG2 W64 H48 F25:1 C411", "only 4:2:0 and 4:2:2"},
        Refusal{"mono", "YUV4MPEG2 W64 H48 F25:1 Cmono", "monochrome"},
        Refusal{"c420p10", "YUV4MPEG2 W64 H48 F25:1 C420p10", "high bit depth"},
        Refusal{"c422p12", "YUV4MPEG2 W64 H48 F25:1 C422p12", "high bit depth"},
        Refusal{"odd_width", "YUV4MPEG2 W63 H48 F25:1 C422", "odd width"},
        Refusal{"no_height", "YUV4MPEG2 W64 F25:1 C422", "width/height"},
        Refusal{"zero_rate_denominator", "YUV4MPEG2 W64 H48 F25:0 C422", "frame rate"},
        Refusal{"old_magic", "YUV4MPEG W64 H48", "not a YUV4MPEG2 stream"}));

}  // namespace
