// SPDX-License-Identifier: BSD-2-Clause
// Inputs made to hurt: headers declaring pictures far beyond what the codec codes, AVI files whose
// stream size or index lie, and inputs of the wrong kind. Each is refused in one line naming what
// is wrong, before anything of the declared size is allocated.
#include <gmock/gmock.h>

#include <cstring>

#include "formats/avi/avi_writer.h"
#include "formats/avi/opendml_index.h"
#include "tests/tools/tool_test_support.h"

namespace {

// The bytes end where the string does, with no terminating zero, so the PPM and YUV4MPEG2 cases
// are a header with no pixels behind it.
std::vector<std::uint8_t> Text(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// An AVI whose stream format declares width x height (bit count 16: a YUY2-sourced clip) and
// whose frames are the given sizes of filler bytes.
std::vector<std::uint8_t> DeclaredAvi(std::int32_t width, std::int32_t height,
                                      const std::vector<std::uint32_t>& frame_sizes) {
  AviVideoFormat f;
  // A negative size is clamped to 0 only in these unsigned fields; the format block below keeps
  // the value as given.
  f.width = static_cast<std::uint32_t>(std::max(width, 0));
  f.height = static_cast<std::uint32_t>(std::max(height, 0));
  // The 40 bytes are laid out as a BITMAPINFOHEADER: its own size at 0, width at 4, height at 8,
  // planes at 12, bit count at 14, compression at 16. Fields not set below stay zero.
  f.format.assign(40, 0);
  PutU32(&f.format[0], 40);
  PutU32(&f.format[4], static_cast<std::uint32_t>(width));
  // The cast keeps the bit pattern: a height of -1 is stored as 0xFFFFFFFF, which reads back as -1
  // in a signed field, as the "64x-1" case expects.
  PutU32(&f.format[8], static_cast<std::uint32_t>(height));
  PutU16(&f.format[12], 1);
  PutU16(&f.format[14], 16);
  PutU32(&f.format[16], kFourccOvrx);
  // The cases are built while gtest registers its tests, before a fixture and its folder exist, so
  // the clip goes through an unnamed temporary file that vanishes when closed.
  std::FILE* file = std::tmpfile();
  AviWriter w;
  std::string error;
  // EXPECT, not ASSERT, here and below: gtest's fatal assertions return without a value, so they
  // don't compile in a function that returns one.
  EXPECT_TRUE(AviWriterOpen(w, file, f, kDefaultSegmentLimit, &error)) << error;
  for (std::uint32_t size : frame_sizes) {
    const std::vector<std::uint8_t> data(size, 0x5a);
    EXPECT_TRUE(AviWriterAddFrame(w, data.data(), size, true, &error)) << error;
  }
  EXPECT_TRUE(AviWriterFinish(w, &error)) << error;
  std::fflush(file);
  // The file must be finished before it is measured. The position at the end gives its length, and
  // the second seek goes back for the read.
  std::fseek(file, 0, SEEK_END);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

struct Hostile {
  const char* name;
  const char* file;                   // written into the test folder
  std::vector<std::uint8_t> content;  // empty: a folder of that name
  // The names are resolved only when the test runs, because the folder isn't known yet when the
  // cases are built.
  std::vector<std::string> args;      // "@x": the folder's file x
  const char* message;
};

class HostileInput : public ToolTest, public ::testing::WithParamInterface<Hostile> {};

// Sets up the one input, runs the tool on it and checks the exit status and the whole shape of the
// error output, not just that the expected words occur.
TEST_P(HostileInput, IsRefusedInOneLineNamingTheFault) {
  const Hostile& h = GetParam();
  if (h.content.empty()) {
    std::filesystem::create_directory(Path(h.file));
  } else {
    WriteBytes(Path(h.file), h.content);
  }
  std::vector<std::string> args;
  // rfind with position 0 can match only at the start, so "@big.ppm" becomes a path in the folder
  // while "-" and "30000x30000" pass through unchanged.
  for (const std::string& a : h.args) args.push_back(a.rfind('@', 0) == 0 ? Path(a.substr(1)) : a);
  const Outcome o = RunCaptured(args);
  EXPECT_EQ(o.status, 1);
  // Counting newlines catches both a message left without its line end (0) and a second line after
  // the first (2 or more).
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_THAT(o.err, ::testing::StartsWith("ovidrax: "));
  EXPECT_THAT(o.err, ::testing::HasSubstr(h.message));
}

constexpr char kLarger[] = "is larger than the codec can code in one frame";

// At two bytes a pixel, 30000x30000 is 1,800,000,000 bytes, which still fits a signed 32-bit
// integer; 32768x32768 is 2^31, one too many, and 40000x40000 is 3,200,000,000. The raw inputs
// hold 64 bytes because empty content would make a folder. Each name becomes part of a test name,
// so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Refusals, HostileInput,
    ::testing::Values(
        Hostile{"ppm_of_a_million_squared",
                "big.ppm",
                Text("P6\n1000000 1000000\n255\n"),
                {"encode", "@big.ppm", "@o.avi"},
                kLarger},
        Hostile{"y4m_32768_squared",
                "big.y4m",
                Text("YUV4MPEG2 W32768 H32768 F25:1\n"),
                {"encode", "@big.y4m", "@o.avi"},
                kLarger},
        Hostile{"y4m_30000_squared",
                "big.y4m",
                Text("YUV4MPEG2 W30000 H30000 F25:1 C422\n"),
                {"encode", "@big.y4m", "@o.avi"},
                kLarger},
        Hostile{"y4m_of_two_pixels",
                "tiny.y4m",
                Text("YUV4MPEG2 W2 H1 F25:1\n"),
                {"encode", "@tiny.y4m", "@o.avi"},
                "at least 4 pixels"},
        Hostile{"raw_of_30000_squared",
                "in.yuy2",
                std::vector<std::uint8_t>(64, 0),
                {"encode", "@in.yuy2", "@o.avi", "--size", "30000x30000"},
                kLarger},
        Hostile{"raw_of_40000_squared",
                "in.yuy2",
                std::vector<std::uint8_t>(64, 0),
                {"encode", "@in.yuy2", "@o.avi", "--size", "40000x40000"},
                kLarger},
        Hostile{"verify_of_a_short_frame_at_30000_squared",
                "clip.avi",
                DeclaredAvi(30000, 30000, {64}),
                {"verify", "@clip.avi"},
                "every frame is too short for a 30000x30000 picture"},
        Hostile{"decode_of_tiny_frames_for_a_huge_picture",
                "clip.avi",
                DeclaredAvi(19988, 19988, {16, 200, 40}),
                {"decode", "@clip.avi", "@o.y4m"},
                "every frame is too short for a 19988x19988 picture"},
        Hostile{"verify_of_tiny_frames_for_a_huge_picture",
                "clip.avi",
                DeclaredAvi(16384, 16384, {16, 200, 40}),
                {"verify", "@clip.avi", "--threads", "4"},
                "every frame is too short for a 16384x16384 picture"},
        Hostile{"info_of_a_negative_height",
                "clip.avi",
                DeclaredAvi(64, -1, {100}),
                {"info", "@clip.avi"},
                "unusable picture size 64x-1"},
        Hostile{"decode_of_a_damaged_size_names_it",
                "clip.avi",
                DeclaredAvi(63, 48, {3000}),
                {"decode", "@clip.avi", "@o.yuy2"},
                "odd width 63"},
        Hostile{"decode_of_standard_input",
                "unused",
                Text("x"),
                {"decode", "-", "@o.y4m"},
                "AVI input must be a seekable file"},
        Hostile{"info_of_standard_input",
                "unused",
                Text("x"),
                {"info", "-"},
                "AVI input must be a seekable file"},
        Hostile{"info_of_a_folder", "folder.avi", {}, {"info", "@folder.avi"}, "directory"},
        Hostile{"encode_of_a_folder",
                "folder.ppm",
                {},
                {"encode", "@folder.ppm", "@o.avi"},
                "directory"}),
    [](const ::testing::TestParamInfo<Hostile>& p) { return std::string(p.param.name); });

// An OpenDML super index naming one standard index for every one of its entries lists the clip's
// frames over and over: verify reports the damage, checks the frames there really are, and fails.
TEST_F(ToolTest, VerifyOfAnIndexBombReportsDamageNotSuccess) {
  WriteBytes(Path("in.y4m"), MakeY4m(3, 64, 48, ChromaLayout::k422, "C422"));
  ASSERT_EQ(Tool({"encode", Path("in.y4m"), Path("clip.avi"), "--quiet"}), 0);
  std::vector<std::uint8_t> bytes = ReadBytes(Path("clip.avi"));
  const std::string indx = "indx";
  const auto at = std::search(bytes.begin(), bytes.end(), indx.begin(), indx.end());
  // Fatal, since the lines below dereference the match.
  ASSERT_NE(at, bytes.end());
  // A RIFF chunk is a four-byte id, a four-byte size and then the payload, hence +4 for the size
  // and +8 for the data.
  std::uint8_t* payload = &*at + 8;
  // Entries take 16 bytes each, so 4096 bytes after the header would be room for 256. The count in
  // use, at payload offset 4, is then raised to this capacity.
  const std::uint32_t capacity = (GetU32(&*at + 4) - kSuperIndexHeaderSize) / 16;
  PutU32(payload + 4, capacity);
  // Entry 0, at payload bytes 24 to 39, is the genuine one and is copied over the rest; entry 2,
  // for example, lands at 56. Everything is overwritten in place, so no chunk size or file offset
  // changes.
  for (std::uint32_t i = 1; i < capacity; ++i)
    std::copy(payload + 24, payload + 40, payload + 24 + 16 * i);
  WriteBytes(Path("bomb.avi"), bytes);

  const Outcome o = RunCaptured({"verify", Path("bomb.avi")});
  // The frame data is untouched, so no frame is bad, yet the status must still be 1. A count above
  // 3 would mean the repeated entries had been followed.
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ::testing::HasSubstr("names one standard index twice"));
  EXPECT_THAT(o.err, ::testing::HasSubstr("3 frames checked: 0 bad, the file is damaged"));
  const Outcome info = RunCaptured({"info", Path("bomb.avi")});
  EXPECT_EQ(info.status, 1);
  // The space after the 3 keeps a longer number such as 30 from matching.
  EXPECT_THAT(info.out, ::testing::HasSubstr("frames:      3 "));
}

}  // namespace
