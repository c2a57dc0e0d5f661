// The file and the pictures do not depend on how a run is shared out: every thread count and
// memory bound (down to batches and chain parts of one frame) gives the same bytes, with the
// frames converted and the pictures arranged by the workers.
#include "formats/avi/avi_reader.h"
#include "formats/avi/avi_writer.h"
#include "tests/tools/tool_test_support.h"

namespace {

struct Share {
  const char* threads;
  const char* memory;
};

constexpr Share kShares[] = {{"1", "256"}, {"3", "256"}, {"8", "1"}, {"16", "2"}, {"2", "1"}};

struct Input {
  const char* name;
  std::vector<std::string> extra;  // encode options of the input kind
  const char* output;              // what decoding writes
};

TEST_F(ToolTest, EveryThreadCountAndMemoryBoundGivesTheSameBytes) {
  WriteBytes(Path("in.y4m"), MakeY4m(140, 64, 48, ChromaLayout::k420, "C420jpeg"));
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 70; ++i) AppendBytes(rgb, RgbRows(ClipRgbFrame(i, 64, 48)));
  WriteBytes(Path("in.rgb"), rgb);
  const Input inputs[] = {{"in.y4m", {}, "out.y4m"}, {"in.rgb", {"--size", "64x48"}, "out.ppm"}};
  for (const Input& input : inputs) {
    for (const char* mode : {"--motion", "--motion=0"}) {
      std::vector<std::uint8_t> first_avi, first_out, first_range;
      for (const Share& share : kShares) {
        SCOPED_TRACE(std::string(input.name) + " " + mode + " --threads " + share.threads +
                     " --memory " + share.memory);
        const std::vector<std::string> how = {"--threads",  share.threads, "--memory",
                                              share.memory, "--force",     "--quiet"};
        std::vector<std::string> encode = {"encode", Path(input.name), Path("a.avi"), mode};
        encode.insert(encode.end(), input.extra.begin(), input.extra.end());
        encode.insert(encode.end(), how.begin(), how.end());
        ASSERT_EQ(Tool(encode), 0);
        std::vector<std::string> decode = {"decode", Path("a.avi"), Path(input.output)};
        decode.insert(decode.end(), how.begin(), how.end());
        ASSERT_EQ(Tool(decode), 0);
        decode[2] = Path("range.yuy2");
        if (input.output == std::string("out.ppm")) decode[2] = Path("range.rgb");
        decode.insert(decode.end(), {"--frames", "66-69"});
        ASSERT_EQ(Tool(decode), 0);
        std::vector<std::string> verify = {"verify", Path("a.avi"), Path(input.name)};
        verify.insert(verify.end(), input.extra.begin(), input.extra.end());
        verify.insert(verify.end(), how.begin(), how.end() - 2);
        verify.push_back("--quiet");
        EXPECT_EQ(Tool(verify), 0);
        if (first_avi.empty()) {
          first_avi = ReadBytes(Path("a.avi"));
          first_out = ReadBytes(Path(input.output));
          first_range = ReadBytes(decode[2]);
          if (input.output == std::string("out.y4m")) {
            EXPECT_TRUE(first_out == ReadBytes(Path(input.name)));
          }
          continue;
        }
        EXPECT_TRUE(ReadBytes(Path("a.avi")) == first_avi);
        EXPECT_TRUE(ReadBytes(Path(input.output)) == first_out);
        EXPECT_TRUE(ReadBytes(decode[2]) == first_range);
      }
    }
  }
}

// A dropped frame (an empty chunk) inside a chain of delta frames repeats the picture before it,
// however the run is shared out: whole chains side by side, or one worker taking the chains a
// frame per job, which keeps that picture from one job to the next both where it arranges the
// pictures (y4m) and where it hands them on as they are (yuy2).
TEST_F(ToolTest, AnEmptyChunkInADeltaChainRepeatsThePictureBeforeIt) {
  constexpr int kWidth = 64, kHeight = 48, kFrames = 140;
  constexpr std::size_t kDropped = 70;  // a delta frame of the second chain
  WriteBytes(Path("in.y4m"), MakeY4m(kFrames, kWidth, kHeight, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("coded.avi"), "--motion", "--quiet"}), 0);
  AviFile coded;
  std::string error;
  std::FILE* in = OpenAvi(Path("coded.avi"), coded, &error);
  ASSERT_NE(in, nullptr) << error;
  ASSERT_FALSE(coded.frames[kDropped].keyframe);
  std::FILE* out = std::fopen(Path("dropped.avi").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  AviWriter writer;
  ASSERT_TRUE(AviWriterOpen(writer, out, coded.video, kDefaultSegmentLimit, &error)) << error;
  for (std::size_t i = 0; i < coded.frames.size(); ++i) {
    const AviFrame& f = coded.frames[i];
    std::vector<std::uint8_t> data(i == kDropped ? 0 : f.size);
    ASSERT_EQ(std::fseek(in, static_cast<long>(f.offset), SEEK_SET), 0);
    ASSERT_EQ(std::fread(data.data(), 1, data.size(), in), data.size());
    ASSERT_TRUE(AviWriterAddFrame(writer, data.data(), static_cast<std::uint32_t>(data.size()),
                                  f.keyframe, &error))
        << error;
  }
  ASSERT_TRUE(AviWriterFinish(writer, &error)) << error;
  std::fclose(out);
  std::fclose(in);

  const std::vector<std::vector<std::string>> shares = {
      {"--threads", "1"}, {"--threads", "3"}, {"--threads", "8", "--memory", "1"}};
  for (const char* output : {"out.yuy2", "out.y4m"}) {
    std::vector<std::uint8_t> first;
    for (const std::vector<std::string>& share : shares) {
      SCOPED_TRACE(std::string(output) + " " + share[0] + " " + share[1]);
      std::vector<std::string> decode = {"decode", Path("dropped.avi"), Path(output), "--force",
                                         "--quiet"};
      decode.insert(decode.end(), share.begin(), share.end());
      ASSERT_EQ(Tool(decode), 0);
      const std::vector<std::uint8_t> decoded = ReadBytes(Path(output));
      if (first.empty()) {
        first = decoded;
        continue;
      }
      EXPECT_TRUE(decoded == first);
    }
  }
  const std::vector<std::uint8_t> decoded = ReadBytes(Path("out.yuy2"));
  const std::size_t picture = std::size_t{kWidth} * kHeight * 2;
  ASSERT_EQ(decoded.size(), picture * kFrames);
  const std::vector<std::uint8_t> expected = ClipYuy2Frame(kDropped - 1, kWidth, kHeight);
  EXPECT_TRUE(
      std::equal(expected.begin(), expected.end(), decoded.begin() + (kDropped - 1) * picture));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.begin() + kDropped * picture));
}

}  // namespace
