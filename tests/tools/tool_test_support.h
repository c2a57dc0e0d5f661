// SPDX-License-Identifier: BSD-2-Clause
// Shared fixtures of the tool tests: a private folder per test, clips cut from the real
// photographs in media/ (a window panning across the picture, so consecutive frames differ as
// camera footage does), and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/avi/avi_reader.h"
#include "formats/pictures/picture_layout.h"
#include "tests/media/test_media.h"
#include "tools/ovidrax/commands.h"

// The AVI file at path, as the reader gives it (a failure to read it fails the test).
inline AviFile ReadFile(const std::string& path) {
  AviFile file;
  std::string error;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return file;
  EXPECT_TRUE(ReadAvi(f, file, &error)) << error;
  std::fclose(f);
  return file;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void AppendBytes(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Frame i of a clip: the window at a position that moves a little every frame.
inline std::vector<std::uint8_t> ClipYuy2Frame(int i, int width, int height) {
  return MediaYuy2Frame("sunset.jpg", 1200 + 3 * i, 900 + (i % 7), width, height);
}

inline Picture ClipRgbFrame(int i, int width, int height) {
  return CropPicture(MediaPicture("sunset.jpg"), 1200 + 3 * i, 900 + (i % 7), width, height);
}

// The top-down R,G,B rows of a bottom-up bitmap.
inline std::vector<std::uint8_t> RgbRows(const Picture& p) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(p.width) * p.height * 3);
  BitmapToRgbRows(p.bgr.data(), static_cast<std::uint32_t>(p.width),
                  static_cast<std::uint32_t>(p.height), rows.data());
  return rows;
}

// A YUV4MPEG2 stream of frames cut from the photograph. For 4:2:0 the chroma of each frame is
// taken from its even rows (any 4:2:0 content will do; it is what the stream says).
inline std::vector<std::uint8_t> MakeY4m(int frames, int width, int height, ChromaLayout layout,
                                         const std::string& fields) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                             " F30000:1001 " + fields + "\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  std::vector<std::uint8_t> planar(static_cast<std::size_t>(
      PlanarSize(layout, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))));
  for (int i = 0; i < frames; ++i) {
    const std::vector<std::uint8_t> yuy2 = ClipYuy2Frame(i, width, height);
    Yuy2ToPlanar(yuy2.data(), layout, static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height), planar.data());
    const std::string frame = "FRAME\n";
    out.insert(out.end(), frame.begin(), frame.end());
    AppendBytes(out, planar);
  }
  return out;
}

// Runs "ovidrax ARGS..." in this process.
inline int Tool(const std::vector<std::string>& args) {
  return RunTool(args);
}

// The tool's exit status and what it printed, for one call.
struct Outcome {
  int status;
  std::string out, err;
};

inline Outcome RunCaptured(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = Tool(args);
  std::fflush(stdout);
  std::fflush(stderr);
  return {status, ::testing::internal::GetCapturedStdout(),
          ::testing::internal::GetCapturedStderr()};
}

// A fresh folder per test, removed afterwards; the codec's profile folder points into it.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // Unique per run, so that two suites running at once never share a folder.
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("ovidrax_tool_" + name + "_XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "config" / "ovidrax");
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Names in the folder other than the profile folder: catches leftover temporary files.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename() != "config") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path dir_;
};
