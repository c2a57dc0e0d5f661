// SPDX-License-Identifier: BSD-2-Clause
#include "tests/gstreamer/host_clip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "formats/avi/avi_writer.h"
#include "formats/pictures/source_description.h"
#include "host/codec_host.h"
#include "host/settings_override.h"

// Runs the pictures in order through a single compress session, because a frame that is not a key
// frame depends on those before it. The settings override is installed before the format is
// negotiated and removed once the session is closed, so it does not leak into later tests.
// Failures are recorded with EXPECT, as ASSERT cannot be used in a function that returns a value;
// the code after a failed step still runs.
Clip CodeWithHost(std::int32_t width, std::int32_t height, bool rgb24,
                  std::vector<std::vector<std::uint8_t>> pictures) {
  Clip c;
  c.width = width;
  c.height = height;
  c.sources = std::move(pictures);
  std::string error;
  EXPECT_TRUE(InstallSettingsOverride({.motion = 1, .ensure = 0}, &error)) << error;
  const BITMAPINFOHEADER input =
      PictureHeader(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgb24);
  EXPECT_TRUE(NegotiateCompressedFormat(input, &c.format, &error)) << error;
  CodecSession session;
  EXPECT_TRUE(OpenSession(session, &error)) << error;
  EXPECT_TRUE(WithOverriddenSettings(0, [&] {
    return BeginCompress(session, input, c.format, &error);
  })) << error;
  // One buffer of the session's coded capacity serves every picture; only the size bytes written
  // for each are copied out below.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(session.coded_capacity));
  for (std::size_t i = 0; i < c.sources.size(); ++i) {
    std::uint32_t size = 0;
    bool key = false;
    // The third argument is false only for picture 0, which has no picture before it.
    EXPECT_TRUE(CompressPicture(session, c.sources[i].data(), i > 0, false, out.data(), &size, &key,
                                &error))
        << error;
    c.coded.emplace_back(out.begin(), out.begin() + size);
    c.keyframe.push_back(key);
  }
  CloseSession(session);
  RemoveSettingsOverride();
  return c;
}

// Returns path unchanged, so that a call can stand where the file's name is wanted.
std::string WriteClipAvi(const Clip& clip, const std::string& path, std::uint32_t rate,
                         const std::vector<std::uint8_t>& video_properties) {
  AviVideoFormat format;
  format.width = static_cast<std::uint32_t>(clip.width);
  format.height = static_cast<std::uint32_t>(clip.height);
  format.rate = rate;
  format.scale = 1;
  // The bitmap header is stored byte for byte as the stream's format, with nothing after it.
  format.format.resize(sizeof clip.format);
  std::memcpy(format.format.data(), &clip.format, sizeof clip.format);
  format.video_properties = video_properties;
  format.source_description =
      EncodeSourceDescription({.kind = "yuy2", .y4m_fields = "", .keys = "64"});
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr) << path;
  AviWriter writer;
  std::string error;
  EXPECT_TRUE(AviWriterOpen(writer, file, format, kDefaultSegmentLimit, &error)) << error;
  for (std::size_t i = 0; i < clip.coded.size(); ++i)
    EXPECT_TRUE(AviWriterAddFrame(writer, clip.coded[i].data(),
                                  static_cast<std::uint32_t>(clip.coded[i].size()),
                                  clip.keyframe[i], &error))
        << error;
  // Finishing comes before fclose, since the writer works on the file opened here.
  EXPECT_TRUE(AviWriterFinish(writer, &error)) << error;
  std::fclose(file);
  return path;
}
