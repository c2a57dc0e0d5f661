// SPDX-License-Identifier: BSD-2-Clause
// The file and the pictures do not depend on how a run is shared out: every thread count and
// memory bound (down to batches and chain parts of one frame) gives the same bytes, with the
// frames converted and the pictures arranged by the workers.
#include "codec/delta_frame.h"
#include "codec/frame_encoder.h"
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

// A clip that turns to noise inside a chain: its delta frames code to about twice the picture,
// more than a job is counted for in the memory bound, so the jobs hand their frames over in
// parts. The file is the same at every share and decodes to the clip.
TEST_F(ToolTest, NoiseInADeltaChainGivesTheSameFileAtEveryShare) {
  constexpr int kNoiseWidth = 64, kNoiseHeight = 48, kNoiseFrames = 100;
  std::vector<std::uint8_t> clip =
      MakeY4m(20, kNoiseWidth, kNoiseHeight, ChromaLayout::k422, "C422");
  std::vector<std::uint8_t> noise(kNoiseWidth * kNoiseHeight * 2);
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (int i = 20; i < kNoiseFrames; ++i) {
    for (std::uint8_t& byte : noise) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::string frame = "FRAME\n";
    clip.insert(clip.end(), frame.begin(), frame.end());
    AppendBytes(clip, noise);
  }
  WriteBytes(Path("noise.y4m"), clip);
  std::vector<std::uint8_t> first;
  for (const Share& share : kShares) {
    SCOPED_TRACE(std::string("--threads ") + share.threads + " --memory " + share.memory);
    ASSERT_EQ(Tool({"encode", Path("noise.y4m"), Path("noise.avi"), "--motion", "--threads",
                    share.threads, "--memory", share.memory, "--force", "--quiet"}),
              0);
    const std::vector<std::uint8_t> avi = ReadBytes(Path("noise.avi"));
    // Incompressible: the noise frames alone code to more than their pictures.
    EXPECT_GT(avi.size(), noise.size() * (kNoiseFrames - 20));
    if (first.empty()) {
      first = avi;
      ASSERT_EQ(Tool({"decode", Path("noise.avi"), Path("out.y4m"), "--force", "--quiet"}), 0);
      EXPECT_TRUE(ReadBytes(Path("out.y4m")) == clip);
    } else {
      EXPECT_TRUE(avi == first);
    }
    EXPECT_EQ(Tool({"verify", Path("noise.avi"), Path("noise.y4m"), "--quiet"}), 0);
  }
}

constexpr int kWidth = 64, kHeight = 48, kFrames = 140;
constexpr std::size_t kNoFrame = ~std::size_t{0};

class ChainTest : public ToolTest {
 protected:
  // Another writer's file of the clip in.y4m (written here, kFrames frames of kWidth x kHeight
  // 4:2:2): key frames where keys says, delta frames between them, and an empty chunk (a dropped
  // frame) at dropped. Its headers are those of the tool's own coding of the clip.
  void WriteOtherWritersFile(const std::string& path, const std::vector<int>& keys,
                             std::size_t dropped);
};

void ChainTest::WriteOtherWritersFile(const std::string& path, const std::vector<int>& keys,
                                      std::size_t dropped) {
  WriteBytes(Path("in.y4m"), MakeY4m(kFrames, kWidth, kHeight, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("coded.avi"), "--force", "--quiet"}), 0);
  AviFile coded;
  std::string error;
  std::FILE* in = OpenAvi(Path("coded.avi"), coded, &error);
  ASSERT_NE(in, nullptr) << error;
  std::fclose(in);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  AviWriter writer;
  ASSERT_TRUE(AviWriterOpen(writer, out, coded.video, kDefaultSegmentLimit, &error)) << error;
  const std::uint32_t n = kWidth * kHeight * 2;
  std::vector<std::uint8_t> delta(n), frame(WorstCaseCodedSize(n)), previous;
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<std::uint8_t> picture = ClipYuy2Frame(i, kWidth, kHeight);
    const bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
    if (!key) DeltaFrame(picture.data(), previous.data(), delta.data(), n);
    const std::uint32_t size =
        static_cast<std::size_t>(i) == dropped
            ? 0
            : EncodeFrame(key ? picture.data() : delta.data(), frame.data(), n, frame.size());
    ASSERT_TRUE(AviWriterAddFrame(writer, frame.data(), size, key, &error)) << error;
    previous = picture;
  }
  ASSERT_TRUE(AviWriterFinish(writer, &error)) << error;
  std::fclose(out);
}

// Whole chains side by side, the parts of a long chain on two workers, one worker taking the
// chains a frame per job.
const std::vector<std::vector<std::string>> kChainShares = {
    {"--threads", "1"}, {"--threads", "3"}, {"--threads", "8", "--memory", "1"}};

// A dropped frame (an empty chunk) in a chain of delta frames repeats the picture before it at
// every share of the run: also where it is the first of a part that another worker decodes, and
// where one worker keeps that picture from one job to the next, both when it arranges the
// pictures (y4m) and when it hands them on as they are (yuy2).
TEST_F(ChainTest, AnEmptyChunkInADeltaChainRepeatsThePictureBeforeIt) {
  for (const std::size_t dropped : {std::size_t{64}, std::size_t{70}}) {
    SCOPED_TRACE("dropped frame " + std::to_string(dropped));
    WriteOtherWritersFile(Path("dropped.avi"), {0, 100}, dropped);
    for (const char* output : {"out.yuy2", "out.y4m"}) {
      std::vector<std::uint8_t> first;
      for (const std::vector<std::string>& share : kChainShares) {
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
    const std::vector<std::uint8_t> before =
        ClipYuy2Frame(static_cast<int>(dropped) - 1, kWidth, kHeight);
    for (const std::size_t at : {dropped - 1, dropped}) {
      EXPECT_TRUE(std::equal(before.begin(), before.end(), decoded.begin() + at * picture));
    }
  }
}

// Key frames further apart than the codec's 64: the long chain goes in parts, and the check of
// every frame codes it again from the picture before where the codec's own schedule makes a key
// frame. Every frame checks and decodes to the source at every share.
TEST_F(ChainTest, ChainsLongerThanTheCodecsCheckAndDecodeAtEveryShare) {
  WriteOtherWritersFile(Path("long.avi"), {0, 100}, kNoFrame);
  for (const std::vector<std::string>& share : kChainShares) {
    SCOPED_TRACE(share[0] + " " + share[1]);
    std::vector<std::string> verify = {"verify", Path("long.avi"), Path("in.y4m"), "--quiet"};
    verify.insert(verify.end(), share.begin(), share.end());
    EXPECT_EQ(Tool(verify), 0);
    std::vector<std::string> decode = {"decode", Path("long.avi"), Path("out.y4m"), "--force",
                                       "--quiet"};
    decode.insert(decode.end(), share.begin(), share.end());
    ASSERT_EQ(Tool(decode), 0);
    EXPECT_TRUE(ReadBytes(Path("out.y4m")) == ReadBytes(Path("in.y4m")));
  }
}

}  // namespace
