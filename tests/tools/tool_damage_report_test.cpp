// SPDX-License-Identifier: BSD-2-Clause
// Decode of a damaged file: every frame whose data does not end where its codes do (cut short,
// data left over) is named on a line of its own, goes out as a black picture with the delta
// frames after it up to the next key frame, and the exit status is 3; every other frame is the
// file's true picture, each in its place. --check adds verify's full check of each frame, which
// also finds damage inside the data that leaves its end in place.
#include <gmock/gmock.h>

#include "formats/avi/avi_reader.h"
#include "formats/avi/avi_writer.h"
#include "tests/tools/tool_test_support.h"

namespace {

using ::testing::HasSubstr;

constexpr int kWidth = 64, kHeight = 48, kFrames = 10, kDamaged = 4;

enum class Harm { kCutWord, kAppendWord, kAppendByte, kFlipInside, kSwapWithNext };

struct DamageCase {
  const char* name;
  Harm harm;
  bool motion;
  const char* plain;    // what decode names without --check ("" when it cannot see the damage)
  const char* checked;  // with --check, and verify without a reference ("" when they cannot)
  bool reference_sees;  // verify against the source
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr char kCut[] = "damaged: its data ends before the picture does";
constexpr char kLeftOver[] = "damaged: data is left over after its codes";

// Writes the frames of from into to, frame kDamaged harmed, with the same headers.
void WriteHarmed(const std::string& from, const std::string& to, Harm harm) {
  AviFile file;
  std::string error;
  std::FILE* in = OpenAvi(from, file, &error);
  ASSERT_NE(in, nullptr) << error;
  std::vector<std::vector<std::uint8_t>> frames;
  for (const AviFrame& f : file.frames) {
    std::vector<std::uint8_t> data(f.size);
    ASSERT_EQ(std::fseek(in, static_cast<long>(f.offset), SEEK_SET), 0);
    ASSERT_EQ(std::fread(data.data(), 1, data.size(), in), data.size());
    frames.push_back(data);
  }
  std::fclose(in);
  std::vector<std::uint8_t>& frame = frames[kDamaged];
  switch (harm) {
    case Harm::kCutWord:
      frame.erase(frame.end() - 4, frame.end());
      break;
    case Harm::kAppendWord:
      frame.insert(frame.end(), 4, 0);
      break;
    case Harm::kAppendByte:
      frame.push_back(0);
      break;
    case Harm::kFlipInside:
      for (std::size_t i = 0; i < 4; ++i) frame[frame.size() / 2 + i] ^= 0x5a;
      break;
    case Harm::kSwapWithNext:
      std::swap(frame, frames[kDamaged + 1]);
      break;
  }
  std::FILE* out = std::fopen(to.c_str(), "w+b");
  ASSERT_NE(out, nullptr);
  AviWriter writer;
  ASSERT_TRUE(AviWriterOpen(writer, out, file.video, kDefaultSegmentLimit, &error)) << error;
  for (std::size_t i = 0; i < frames.size(); ++i)
    ASSERT_TRUE(AviWriterAddFrame(writer, frames[i].data(),
                                  static_cast<std::uint32_t>(frames[i].size()),
                                  file.frames[i].keyframe, &error))
        << error;
  ASSERT_TRUE(AviWriterFinish(writer, &error)) << error;
  std::fclose(out);
}

class ToolDamageReport : public ToolTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ToolDamageReport, NamesTheFrameBlanksWhatItBreaksAndSaysSo) {
  const DamageCase& c = GetParam();
  const std::vector<std::uint8_t> source =
      MakeY4m(kFrames, kWidth, kHeight, ChromaLayout::k422, "C422");
  WriteBytes(Path("in.y4m"), source);
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("clip.avi"), c.motion ? "--motion" : "--motion=0",
                  "--quiet"}),
            0);
  WriteHarmed(Path("clip.avi"), Path("harmed.avi"), c.harm);
  const std::string frame_line = Path("harmed.avi") + ": frame " + std::to_string(kDamaged) + ": ";

  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "plain");
    std::vector<std::string> args = {"decode", Path("harmed.avi"), Path("out.y4m"), "--quiet",
                                     "--force"};
    if (check) args.push_back("--check");
    const Outcome run = RunCaptured(args);
    const std::string named = check ? c.checked : c.plain;
    if (named[0] == '\0') {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(run.err, HasSubstr("ovidrax: " + frame_line + named + "\n"));
    // The frames before keep their pictures; the damaged one and, in a delta chain, those after
    // it are black; every frame keeps its place.
    const std::vector<std::uint8_t> out = ReadBytes(Path("out.y4m"));
    ASSERT_EQ(out.size(), source.size());
    const std::size_t frame = 6 + kWidth * kHeight * 2;
    const std::size_t header = source.size() - frame * kFrames;
    const int black_end = c.motion ? kFrames : kDamaged + 1;
    for (int i = 0; i < kFrames; ++i) {
      const auto at = static_cast<std::ptrdiff_t>(header + frame * i + 6);
      const bool black = i >= kDamaged && i < black_end;
      const bool luma_black = std::all_of(out.begin() + at, out.begin() + at + kWidth * kHeight,
                                          [](std::uint8_t y) { return y == 16; });
      EXPECT_EQ(luma_black, black) << "frame " << i;
      if (!black) {
        EXPECT_TRUE(std::equal(out.begin() + at, out.begin() + at + frame - 6, source.begin() + at))
            << "frame " << i;
      }
    }
    EXPECT_THAT(run.err, HasSubstr(std::to_string(black_end - kDamaged) + " of " +
                                   std::to_string(kFrames) + " frames are black (1 damaged frame" +
                                   (c.motion ? ", the others delta frames after them" : "") + ")"));
  }

  const Outcome verify = RunCaptured({"verify", Path("harmed.avi"), "--quiet"});
  if (c.checked[0] != '\0') {
    EXPECT_EQ(verify.status, 1);
    EXPECT_THAT(verify.err, HasSubstr(frame_line + c.checked));
  } else {
    EXPECT_EQ(verify.status, 0) << verify.err;
  }
  const Outcome against = RunCaptured({"verify", Path("harmed.avi"), Path("in.y4m"), "--quiet"});
  EXPECT_EQ(against.status, c.reference_sees ? 1 : 0) << against.err;
}

// What each check can see: the end of a frame's codes against its data, the coding of each
// decoded picture against the stored bytes, and the source itself. Bytes changed inside a frame
// show where they move the end of its codes (as here). A swapped pair of frames is two sound
// frames in the wrong order: only the source shows it.
INSTANTIATE_TEST_SUITE_P(
    Damage, ToolDamageReport,
    ::testing::Values(
        DamageCase{"cut_in_a_delta_chain", Harm::kCutWord, true, kCut, kCut, true},
        DamageCase{"cut_among_key_frames", Harm::kCutWord, false, kCut, kCut, true},
        DamageCase{"word_appended", Harm::kAppendWord, true, kLeftOver, kLeftOver, true},
        DamageCase{"byte_appended", Harm::kAppendByte, false, kLeftOver, kLeftOver, true},
        DamageCase{"bytes_flipped_inside", Harm::kFlipInside, true, kCut, kCut, true},
        DamageCase{"frames_swapped", Harm::kSwapWithNext, true, "", "", true}));

}  // namespace
