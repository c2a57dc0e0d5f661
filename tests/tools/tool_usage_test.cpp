// SPDX-License-Identifier: BSD-2-Clause
// The tool's command line: every command's help, the rates and counts as people write and read
// them, and errors as one line on standard error with a non-zero exit, for mistakes of every kind.
#include <gmock/gmock.h>

#include "ovidrax_version.h"
#include "tests/tools/tool_test_support.h"
#include "tools/ovidrax/options.h"
#include "tools/ovidrax/progress.h"

namespace {

// Runs the command line inside the test process, with both output streams captured, and checks the
// exit status, the text and the stream it went to. Help for each command must succeed and leave
// standard error empty; each bad command line in a table must fail with one prefixed line and
// leave standard output empty. The table marks file names with a prefix, which the parameterised
// test turns into paths in its own folder after writing a fixed set of inputs. Lines counts
// newline characters, so a message without its final newline counts as zero lines.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(ToolTest, EveryCommandHasItsHelp) {
  for (const char* command : {"encode", "decode", "info", "verify"}) {
    SCOPED_TRACE(command);
    const Outcome o = RunCaptured({command, "--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_THAT(o.out, ::testing::StartsWith(std::string("usage: ovidrax ") + command));
    EXPECT_EQ(o.err, "");
  }
  const Outcome overview = RunCaptured({"--help"});
  EXPECT_EQ(overview.status, 0);
  for (const char* command : {"encode", "decode", "info", "verify"})
    EXPECT_THAT(overview.out, ::testing::HasSubstr(std::string("  ") + command + " "));
  // "help COMMAND" is the command's own help, and "help" alone the overview.
  for (const char* command : {"encode", "decode", "info", "verify"}) {
    SCOPED_TRACE(command);
    const Outcome help = RunCaptured({"help", command});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, RunCaptured({command, "--help"}).out);
  }
  EXPECT_EQ(RunCaptured({"help"}).out, overview.out);
  const Outcome unknown = RunCaptured({"help", "compress"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_THAT(unknown.err, ::testing::HasSubstr("unknown command 'compress'"));
  EXPECT_EQ(RunCaptured({}).status, 2);  // no command: the overview, and a usage error
  const Outcome version = RunCaptured({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("ovidrax ") + OVIDRAX_VERSION_STRING + "\n");
}

// Options for testing only (--segment-limit) stay out of the help and still work.
TEST_F(ToolTest, TestingOptionsAreAcceptedButNotShown) {
  EXPECT_THAT(RunCaptured({"encode", "--help"}).out,
              ::testing::Not(::testing::HasSubstr("--segment-limit")));
  WriteBytes(Path("in.y4m"), MakeY4m(3, 64, 48, ChromaLayout::k422, "C422"));
  EXPECT_EQ(Tool({"encode", Path("in.y4m"), Path("o.avi"), "--segment-limit", "65536", "--quiet"}),
            0);
}

// Rates as people write them: a decimal is the exact fraction it says, except the three
// television rates, whose decimals are short for N * 1000/1001.
TEST(ToolRate, DecimalsAreExactFractionsAndTelevisionRatesAreTheirOwn) {
  const struct {
    const char* text;
    std::uint32_t num, den;  // 0/0: refused
  } cases[] = {
      {"25", 25, 1},
      {"30000/1001", 30000, 1001},
      {"30000:1001", 30000, 1001},
      {"50/2", 50, 2},  // a fraction stays as given
      {"29.97", 30000, 1001},
      {"29.970", 30000, 1001},
      {"23.976", 24000, 1001},
      {"59.94", 60000, 1001},
      {"23.98", 1199, 50},
      {"119.88", 2997, 25},
      {"12.5", 25, 2},
      {"25.0", 25, 1},
      {"1.5000000000", 3, 2},
      {"0.001", 1, 1000},
      {"4294967295.0", 4294967295u, 1},
      {"0.000000001", 1, 1000000000},
      {"", 0, 0},
      {"0", 0, 0},
      {"0.0", 0, 0},
      {".5", 0, 0},
      {"5.", 0, 0},
      {"1.2.3", 0, 0},
      {"29.97/2", 0, 0},
      {"-29.97", 0, 0},
      {"1.0000000001", 0, 0},  // more digits than an exact fraction of 32-bit terms needs
      {"4294967295.5", 0, 0},  // 8589934591/2
      {"4294967296", 0, 0},
  };
  for (const auto& c : cases) {
    std::uint32_t num = 0, den = 0;
    const bool parsed = ParseRate(c.text, &num, &den);
    EXPECT_EQ(parsed, c.num != 0) << "'" << c.text << "'";
    if (parsed) {
      EXPECT_EQ(std::make_pair(num, den), std::make_pair(c.num, c.den)) << c.text;
    }
  }
}

// info gives the rate in lowest terms (the file keeps it as written); info and the encode
// summary give counts in words that fit the number.
TEST_F(ToolTest, InfoShowsReducedRatesAndCountsInTheRightNumber) {
  const struct {
    const char* rate;
    int frames;
    const char* rate_line;
    const char* frames_line;
    const char* summary;
  } cases[] = {
      {"15000000/1000000", 1, "frame rate:  15 fps\n", "frames:      1 (1 key frame)\n",
       "o.avi: 1 frame (1 key), "},
      {"29.97", 2, "frame rate:  30000/1001 (29.970 fps)\n", "frames:      2 (2 key frames)\n",
       "o.avi: 2 frames (2 key), "},
      {"60000/2002", 3, "frame rate:  30000/1001 (29.970 fps)\n", "frames:      3 (3 key frames)\n",
       "o.avi: 3 frames (3 key), "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    std::vector<std::uint8_t> raw;
    for (int i = 0; i < c.frames; ++i) AppendBytes(raw, ClipYuy2Frame(i, 64, 48));
    WriteBytes(Path("in.yuy2"), raw);
    const Outcome encode = RunCaptured(
        {"encode", Path("in.yuy2"), Path("o.avi"), "--size", "64x48", "--rate", c.rate, "--force"});
    ASSERT_EQ(encode.status, 0) << encode.err;
    EXPECT_THAT(encode.err, ::testing::HasSubstr(c.summary));
    const Outcome info = RunCaptured({"info", Path("o.avi")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_THAT(info.out, ::testing::HasSubstr(c.rate_line));
    EXPECT_THAT(info.out, ::testing::HasSubstr(c.frames_line));
    EXPECT_THAT(info.out, ::testing::HasSubstr(" bytes, 1 RIFF segment, "));
  }
}

// Summaries give sizes in a unit that shows them, so that small clips do not read "0.0 MB".
TEST(ToolSummary, SizesAreShownInAUnitThatFits) {
  // Units step by 1000, with one decimal for KB and MB and two for GB. 999949 is 999.949 KB and
  // shows as 999.9; from 999950 on, one decimal would round to "1000.0 KB".
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},       {999, "999 bytes"},  {1000, "1.0 KB"},      {20004, "20.0 KB"},
      {999949, "999.9 KB"}, {1000000, "1.0 MB"}, {89400000, "89.4 MB"}, {1240000000, "1.24 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

// A bad value of an option reads the same from every command that takes it, before any file is
// opened.
TEST_F(ToolTest, ABadOptionValueHasOneTextInEveryCommand) {
  struct BadValue {
    const char* option;
    const char* value;
    const char* text;
    std::vector<std::string> commands;
  };
  const BadValue cases[] = {
      {"--size", "64by48", "ovidrax: bad --size '64by48' (WxH)\n", {"encode", "verify"}},
      {"--rate",
       "29,97",
       "ovidrax: bad --rate '29,97' (N, N/D or a decimal)\n",
       {"encode", "verify"}},
      {"--frames", "9-3", "ovidrax: bad --frames '9-3' (A-B, A- or A)\n", {"decode", "verify"}},
      {"--memory",
       "0",
       "ovidrax: bad --memory '0' (MB, 1 or more)\n",
       {"encode", "decode", "verify"}},
      {"--memory",
       "lots",
       "ovidrax: bad --memory 'lots' (MB, 1 or more)\n",
       {"encode", "decode", "verify"}},
      {"--segment-limit",
       "65535",
       "ovidrax: bad --segment-limit '65535' (65536 .. 2147483648)\n",
       {"encode"}},
  };
  for (const BadValue& bad : cases) {
    for (const std::string& command : bad.commands) {
      SCOPED_TRACE(command + " " + bad.option + " " + bad.value);
      const std::string out = command == "encode" ? Path("o.avi") : Path("o.y4m");
      const std::vector<std::string> args = {command, Path("none.avi"),
                                             command == "verify" ? Path("none.y4m") : out,
                                             bad.option, bad.value};
      const Outcome o = RunCaptured(args);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, bad.text);
    }
  }
}

// A bad command line and a part of the message it must produce. The name only labels the case in
// failure output; the tests are numbered, as the suite is given no name generator.
struct Mistake {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's folder
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Mistake. Without it, a failing case would show its parameter as raw bytes.
void PrintTo(const Mistake& m, std::ostream* os) {
  *os << m.name;
}

class ToolMistake : public ToolTest, public ::testing::WithParamInterface<Mistake> {};

TEST_P(ToolMistake, IsOneLineOnStandardErrorAndAFailedExit) {
  WriteBytes(Path("in.y4m"), MakeY4m(3, 64, 48, ChromaLayout::k422, "C422"));
  WriteBytes(Path("not.avi"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
  WriteBytes(Path("exists.avi"), {1});
  const std::string params = "YUV4MPEG2 W64 H48 F25:1 C422\nFRAME Ib\n" + std::string(6144, 'x');
  WriteBytes(Path("params.y4m"), std::vector<std::uint8_t>(params.begin(), params.end()));
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args)
    args.push_back(a.rfind('@', 0) == 0 ? Path(a.substr(1)) : a);
  const Outcome o = RunCaptured(args);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(Lines(o.err), 1u) << o.err;
  EXPECT_THAT(o.err, ::testing::StartsWith("ovidrax: "));
  EXPECT_THAT(o.err, ::testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ToolMistake,
    ::testing::Values(
        Mistake{"unknown_command", {"compress", "@in.y4m"}, "unknown command 'compress'"},
        Mistake{"unknown_option", {"encode", "@in.y4m", "@o.avi", "--fast"}, "'--fast'"},
        Mistake{"missing_value", {"encode", "@in.y4m", "@o.avi", "--threads"}, "needs a value"},
        Mistake{"missing_output", {"encode", "@in.y4m"}, "needs IN and OUT.avi"},
        Mistake{"missing_input", {"encode", "@none.y4m", "@o.avi"}, "cannot open"},
        // The input is checked before the output, as it is named first.
        Mistake{"missing_input_existing_output",
                {"encode", "@none.y4m", "@exists.avi"},
                "none.y4m: cannot open"},
        // Messages name the output as given, never its temporary name.
        Mistake{"output_folder_missing",
                {"encode", "@in.y4m", "@missing/o.avi"},
                "missing/o.avi: cannot create: "},
        Mistake{"no_threads", {"encode", "@in.y4m", "@o.avi", "--threads", "0"}, "--threads 0"},
        Mistake{"too_many_threads",
                {"encode", "@in.y4m", "@o.avi", "--threads", "1025"},
                "--threads 1025 is more than the limit of 1024"},
        Mistake{"decode_too_many_threads",
                {"decode", "@not.avi", "@o.y4m", "--threads", "100000"},
                "the limit of 1024"},
        Mistake{
            "bad_rate", {"encode", "@in.y4m", "@o.avi", "--rate", "29,97"}, "bad --rate '29,97'"},
        Mistake{"existing_output", {"encode", "@in.y4m", "@exists.avi"}, "exists.avi: already"},
        Mistake{"size_for_y4m",
                {"encode", "@in.y4m", "@o.avi", "--size", "64x48"},
                "--size does not apply to y4m input"},
        Mistake{"frame_parameters", {"encode", "@params.y4m", "@o.avi"}, "'FRAME Ib'"},
        Mistake{"bad_size", {"encode", "@in.yuy2", "@o.avi", "--size", "64by48"}, "--size"},
        Mistake{"raw_without_size",
                {"encode", "@in.y4m", "@o.avi", "--format", "yuy2"},
                "needs --size"},
        Mistake{"bad_switch", {"encode", "@in.y4m", "@o.avi", "--motion=2"}, "takes 0 or 1"},
        Mistake{"unknown_kind", {"encode", "@in.mkv", "@o.avi"}, "unknown kind"},
        Mistake{"not_an_avi", {"info", "@not.avi"}, "not an AVI file"},
        Mistake{"decode_not_an_avi", {"decode", "@not.avi", "@o.y4m"}, "not an AVI file"},
        Mistake{"bad_range", {"decode", "@not.avi", "@o.y4m", "--frames", "9-3"}, "--frames"},
        Mistake{"verify_nothing", {"verify"}, "verify needs IN.avi"}));

}  // namespace
