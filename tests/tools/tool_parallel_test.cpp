// The file and the pictures do not depend on how a run is shared out: every thread count and
// memory bound (down to batches and chain parts of one frame) gives the same bytes, with the
// frames converted and the pictures arranged by the workers.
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

}  // namespace
