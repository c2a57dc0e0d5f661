// SPDX-License-Identifier: BSD-2-Clause
// The per-run settings override: the run reads the profile the codec reads (with every setting
// the user made there), its switches and the codec's threads per frame hold inside every begin,
// and the user's files stay as they were.
#include <unistd.h>

#include "formats/avi/avi_reader.h"
#include "host/settings_override.h"
#include "platform/platform.h"
#include "support/settings.h"
#include "tests/tools/tool_test_support.h"

namespace {

std::uint16_t StoredBitCount(const std::string& path) {
  AviFile file;
  std::string error;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return 0;
  EXPECT_TRUE(ReadAvi(f, file, &error)) << error;
  std::fclose(f);
  if (file.video.format.size() < 16) return 0;
  return static_cast<std::uint16_t>(file.video.format[14] | file.video.format[15] << 8);
}

// A relative XDG_CONFIG_HOME counts for nothing with the codec, which then reads ~/.config: the
// user's compress_as_yuy2 there (RGB sources announce a 16-bit stream) holds with and without
// the switches of the run.
TEST_F(ToolTest, TheRunReadsTheProfileTheCodecReads) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  const auto saved_cwd = std::filesystem::current_path();
  std::filesystem::create_directories(dir_ / "home/.config/ovidrax");
  std::filesystem::create_directories(dir_ / "relative/ovidrax");
  WriteBytes(Path("home/.config/ovidrax/ovidrax.ini"),
             {'[', 'g', 'e', 'n', 'e', 'r', 'a', 'l', ']', '\n', 'c', 'o', 'm', 'p', 'r',
              'e', 's', 's', '_', 'a', 's', '_', 'y', 'u', 'y',  '2', '=', '1', '\n'});
  std::vector<std::uint8_t> raw;
  for (int i = 0; i < 3; ++i) AppendBytes(raw, RgbRows(ClipRgbFrame(i, 64, 48)));
  WriteBytes(Path("in.rgb"), raw);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  setenv("HOME", Path("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative", 1);
  for (const char* run : {"--motion", "--ensure=0", "--quiet"}) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Tool({"encode", Path("in.rgb"), Path("out.avi"), "--size", "64x48", run, "--force",
                    "--quiet"}),
              0);
    EXPECT_EQ(StoredBitCount(Path("out.avi")), 16);
    EXPECT_STREQ(std::getenv("XDG_CONFIG_HOME"), "relative");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "relative/ovidrax"));
  std::filesystem::current_path(saved_cwd);
  setenv("HOME", saved_home.c_str(), 1);
}

// Inside a begin the codec reads the run's switches, the threads per frame the pipeline chose and
// the user's own settings; afterwards the user's files are as they were.
TEST_F(ToolTest, BeginsSeeTheSwitchesAndThreadsPerFrameOfTheRun) {
  const std::string user = "[general]\ncompress_as_yuy2=1\nthreads=7\n";
  WriteBytes(Path("config/ovidrax/ovidrax.ini"),
             std::vector<std::uint8_t>(user.begin(), user.end()));
  std::string error;
  ASSERT_TRUE(InstallSettingsOverride({1, std::nullopt}, &error)) << error;
  for (int threads : {1, 4, 0, 4}) {
    SCOPED_TRACE(threads);
    int seen_threads = -1, seen_motion = -1, seen_yuy2 = -1;
    EXPECT_TRUE(WithOverriddenSettings(threads, [&] {
      seen_threads = static_cast<int>(GetPrivateProfileIntA("general", "threads", -1, kOvidraxIni));
      seen_motion = ReadSetting(kMotion, -1);
      seen_yuy2 = ReadSetting(kCompressAsYuy2, -1);
      return true;
    }));
    EXPECT_EQ(seen_threads, threads);
    EXPECT_EQ(seen_motion, 1);
    EXPECT_EQ(seen_yuy2, 1);
  }
  RemoveSettingsOverride();
  EXPECT_STREQ(std::getenv("XDG_CONFIG_HOME"), Path("config").c_str());
  EXPECT_TRUE(ReadBytes(Path("config/ovidrax/ovidrax.ini")) ==
              std::vector<std::uint8_t>(user.begin(), user.end()));
  EXPECT_FALSE(std::filesystem::exists(Path("config/ovidrax/predictor.ini")));
  // Without an override in place a begin runs as the user's settings say.
  EXPECT_TRUE(WithOverriddenSettings(
      2, [] { return GetPrivateProfileIntA("general", "threads", -1, kOvidraxIni) == 7; }));
}

}  // namespace
