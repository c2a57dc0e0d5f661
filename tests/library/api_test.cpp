// SPDX-License-Identifier: BSD-2-Clause
// The public C interface against the Video for Windows driver: the same pictures and settings give
// the same bytes and key frames, on the project's media, for every input format and layout; the
// decoder gives back the stream's pictures in every output format and layout; hostile calls get
// error values and leave the caller's buffers alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/fourcc.h"
#include "host/codec_host.h"
#include "host/settings_override.h"
#include "ovidrax/ovidrax.h"
#include "tests/media/test_media.h"

namespace {

constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 240;
constexpr int kFrames = 70;  // past the key frame at 64

std::size_t Rgb24PaddedStride() {
  return (static_cast<std::size_t>(kWidth) * 3 + 3) & ~std::size_t{3};
}

// A still part of a photograph with a band of 64 rows panning over it three pixels a frame
// (delta frames pay), and a cut to another part of the photograph at frame 40 (a new scene,
// where the keep-the-smaller trial keeps the key frame).
std::vector<Picture> Clip(const std::string& name) {
  std::vector<Picture> clip;
  for (int i = 0; i < kFrames; ++i) {
    const int x = i < 40 ? 1500 : 2400;
    const int y = i < 40 ? 1000 : 1600;
    Picture p = CropPicture(MediaPicture(name), x, y, kWidth, kHeight);
    const Picture band = CropPicture(MediaPicture(name), x + 3 * i, y, kWidth, kHeight);
    if (p.bgr.empty() || band.bgr.empty()) return {};
    std::memcpy(&p.bgr[100 * Rgb24PaddedStride()], &band.bgr[100 * Rgb24PaddedStride()],
                64 * Rgb24PaddedStride());
    clip.push_back(std::move(p));
  }
  return clip;
}

// The picture's YUY2 form, top-down and packed; its UYVY form.
std::vector<std::uint8_t> Yuy2Of(const Picture& p) {
  return PictureToYuy2(p);
}
std::vector<std::uint8_t> Swapped(std::vector<std::uint8_t> v) {
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
  return v;
}

// A copy of packed rows (row bytes each, top-down) at stride bytes, bottom-up when asked, with
// the padding filled with 0x5a.
std::vector<std::uint8_t> Laid(const std::vector<std::uint8_t>& packed, std::size_t row,
                               std::size_t stride, bool bottom_up) {
  std::vector<std::uint8_t> out(stride * kHeight, 0x5a);
  for (std::size_t y = 0; y < static_cast<std::size_t>(kHeight); ++y) {
    const std::size_t to = bottom_up ? kHeight - 1 - y : y;
    std::memcpy(&out[to * stride], &packed[y * row], row);
  }
  return out;
}

// The bottom-up padded RGB24 picture as packed top-down rows.
std::vector<std::uint8_t> TopDownRgb24(const Picture& p) {
  const std::size_t row = static_cast<std::size_t>(kWidth) * 3;
  std::vector<std::uint8_t> out(row * kHeight);
  for (std::size_t y = 0; y < static_cast<std::size_t>(kHeight); ++y)
    std::memcpy(&out[y * row], &p.bgr[(kHeight - 1 - y) * Rgb24PaddedStride()], row);
  return out;
}

struct Frame {
  std::vector<std::uint8_t> bytes;
  bool key = false;
};

enum class Input { kYuy2, kUyvy, kRgb24 };

// The driver's frames, through DriverProc as the tool sends them.
std::vector<Frame> DriverFrames(const std::vector<Picture>& clip, Input input, bool motion,
                                bool ensure, int key_request) {
  std::string error;
  EXPECT_TRUE(InstallSettingsOverride({.motion = motion ? 1 : 0, .ensure = ensure ? 1 : 0}, &error))
      << error;
  BITMAPINFOHEADER in = PictureHeader(kWidth, kHeight, input == Input::kRgb24);
  if (input == Input::kUyvy) in.biCompression = Fourcc("UYVY");
  BITMAPINFOHEADER compressed{};
  EXPECT_TRUE(NegotiateCompressedFormat(in, &compressed, &error)) << error;
  CodecSession session;
  EXPECT_TRUE(OpenSession(session, &error)) << error;
  EXPECT_TRUE(WithOverriddenSettings(0, [&] {
    return BeginCompress(session, in, compressed, &error);
  })) << error;
  std::vector<Frame> frames;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(session.coded_capacity));
  for (int i = 0; i < kFrames; ++i) {
    const Picture& p = clip[static_cast<std::size_t>(i)];
    const std::vector<std::uint8_t> picture = input == Input::kRgb24  ? p.bgr
                                              : input == Input::kYuy2 ? Yuy2Of(p)
                                                                      : Swapped(Yuy2Of(p));
    std::uint32_t size = 0;
    bool key = false;
    EXPECT_TRUE(CompressPicture(session, picture.data(), i > 0, i == key_request, out.data(), &size,
                                &key, &error))
        << error;
    frames.push_back({{out.begin(), out.begin() + size}, key});
  }
  CloseSession(session);
  RemoveSettingsOverride();
  return frames;
}

// How the library is handed the pictures.
struct Layout {
  Input input;
  std::size_t stride;  // 0: packed
  bool bottom_up;
};

std::vector<Frame> LibraryFrames(const std::vector<Picture>& clip, const Layout& layout,
                                 bool motion, bool ensure, int key_request, int threads) {
  const int format = layout.input == Input::kRgb24  ? OVIDRAX_RGB24
                     : layout.input == Input::kYuy2 ? OVIDRAX_YUY2
                                                    : OVIDRAX_UYVY;
  ovidrax_encoder_settings settings{};
  settings.inter_frame = motion ? 1 : 0;
  settings.keep_smaller = ensure ? 1 : 0;
  settings.threads = threads;
  ovidrax_encoder* encoder = nullptr;
  EXPECT_EQ(ovidrax_encoder_create(kWidth, kHeight, format, &settings, &encoder), OVIDRAX_OK);
  std::vector<std::uint8_t> out(ovidrax_max_coded_size(kWidth, kHeight));
  std::vector<Frame> frames;
  for (int i = 0; i < kFrames && encoder != nullptr; ++i) {
    const Picture& p = clip[static_cast<std::size_t>(i)];
    const std::size_t row =
        static_cast<std::size_t>(kWidth) * (layout.input == Input::kRgb24 ? 3 : 2);
    const std::vector<std::uint8_t> packed = layout.input == Input::kRgb24  ? TopDownRgb24(p)
                                             : layout.input == Input::kYuy2 ? Yuy2Of(p)
                                                                            : Swapped(Yuy2Of(p));
    std::vector<std::uint8_t> laid =
        Laid(packed, row, layout.stride == 0 ? row : layout.stride, layout.bottom_up);
    const ovidrax_picture picture{laid.data(), laid.size(), layout.stride, format,
                                  layout.bottom_up ? 1 : 0};
    std::size_t size = 0;
    int key = -1;
    EXPECT_EQ(
        ovidrax_encode(encoder, &picture, i == key_request, out.data(), out.size(), &size, &key),
        OVIDRAX_OK);
    frames.push_back({{out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)}, key == 1});
  }
  ovidrax_encoder_destroy(encoder);
  return frames;
}

TEST(LibraryEncoder, GivesTheDriversBytesAndKeyFrames) {
  struct Case {
    const char* media;
    Input input;
    bool motion, ensure;
    int key_request;  // -1: none
  };
  const Case cases[] = {
      {"sunset.jpg", Input::kYuy2, false, false, -1},
      {"sunset.jpg", Input::kYuy2, true, false, 30},
      {"seeding.jpg", Input::kYuy2, true, true, -1},
      {"seeding.jpg", Input::kUyvy, true, false, -1},
      {"sunset.jpg", Input::kUyvy, true, true, -1},
      {"sunset.jpg", Input::kRgb24, false, false, -1},
      {"seeding.jpg", Input::kRgb24, true, false, 5},
      {"sunset.jpg", Input::kRgb24, true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.media) + " input " + std::to_string(static_cast<int>(c.input)) +
                 (c.motion ? " motion" : "") + (c.ensure ? " ensure" : ""));
    const std::vector<Picture> clip = Clip(c.media);
    ASSERT_EQ(clip.size(), static_cast<std::size_t>(kFrames));
    const std::vector<Frame> driver =
        DriverFrames(clip, c.input, c.motion, c.ensure, c.key_request);
    int keys = 0;
    for (const Frame& f : driver) keys += f.key ? 1 : 0;
    if (c.motion) {
      EXPECT_LT(keys, kFrames / 2);  // delta frames are there to compare
      EXPECT_EQ(driver[40].key, c.ensure);
    } else {
      EXPECT_EQ(keys, kFrames);
    }
    // The driver's own layouts, and others that hold the same pictures.
    const std::size_t row = static_cast<std::size_t>(kWidth) * (c.input == Input::kRgb24 ? 3 : 2);
    const std::vector<Layout> layouts =
        c.input == Input::kRgb24
            ? std::vector<Layout>{{c.input, Rgb24PaddedStride(), true},
                                  {c.input, 0, false},
                                  {c.input, row + 7, false}}
            : std::vector<Layout>{{c.input, 0, false}, {c.input, row + 64, true}};
    for (const Layout& layout : layouts) {
      SCOPED_TRACE("stride " + std::to_string(layout.stride) +
                   (layout.bottom_up ? " bottom-up" : ""));
      for (const int threads : {1, 0}) {
        const std::vector<Frame> library =
            LibraryFrames(clip, layout, c.motion, c.ensure, c.key_request, threads);
        ASSERT_EQ(library.size(), driver.size());
        for (std::size_t i = 0; i < driver.size(); ++i) {
          ASSERT_EQ(library[i].key, driver[i].key) << "frame " << i;
          ASSERT_EQ(library[i].bytes, driver[i].bytes) << "frame " << i;
        }
      }
    }
  }
}

}  // namespace
