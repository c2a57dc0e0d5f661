// SPDX-License-Identifier: BSD-2-Clause
#include "driver/negotiation.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codec/frame_encoder.h"
#include "driver/decompress_sequence.h"
#include "driver/format_class.h"
#include "driver_test_support.h"

namespace {

class Negotiation : public ProfileTest {};

// Serves as both input and output list, giving 64 pairs for each host setting. A class left out of
// this list is not tested at all, so a new enumerator has to be added here.
constexpr FormatClass kAllClasses[] = {
    FormatClass::OtherFormat,
    FormatClass::Yuy2,
    FormatClass::Uyvy,
    FormatClass::Rgb24,
    FormatClass::Rgb32,
    FormatClass::CompressedYuy2,
    FormatClass::CompressedRgb24,
    FormatClass::CompressedRgb32,
};

// One accepted pair. A host_flags of -1 means the pair holds for every host, and any other value
// names the one setting under which it is accepted.
struct Acceptance {
  FormatClass in;
  FormatClass out;
  int host_flags;
};

// Flags are compared for equality and not bit by bit, so an entry for kHostAcceptsRgb32 does not
// match a combination of that flag with another.
bool Listed(const std::vector<Acceptance>& accepted, FormatClass in, FormatClass out, int flags) {
  for (const Acceptance& a : accepted) {
    if (a.in == in && a.out == out && (a.host_flags == -1 || a.host_flags == flags)) return true;
  }
  return false;
}

}  // namespace

// Every (input, output, host) combination against the table of accepted pairs.
TEST_F(Negotiation, CompressQueryAcceptsExactlyTheListedPairs) {
  const std::vector<Acceptance> accepted = {
      {FormatClass::Yuy2, FormatClass::CompressedYuy2, -1},
      {FormatClass::Uyvy, FormatClass::CompressedYuy2, -1},
      {FormatClass::Rgb24, FormatClass::Yuy2, -1},
      {FormatClass::Rgb24, FormatClass::CompressedYuy2, -1},
      {FormatClass::Rgb24, FormatClass::CompressedRgb24, -1},
      {FormatClass::Rgb32, FormatClass::CompressedRgb32, kHostAcceptsRgb32},
  };
  // Three hosts by 64 pairs make 192 combinations. Five entries hold for every host and one for a
  // single host, so 16 combinations are accepted and the other 176 must be refused.
  for (int flags : {0, kHostSuggestsRgb, kHostAcceptsRgb32}) {
    SetHostFlagsForTesting(flags);
    for (FormatClass in : kAllClasses) {
      const BITMAPINFOHEADER ih = HeaderOfClass(in);
      for (FormatClass out : kAllClasses) {
        const BITMAPINFOHEADER oh = HeaderOfClass(out, 320, 200);  // sizes are not compared
        const LRESULT expected = Listed(accepted, in, out, flags) ? ICERR_OK : ICERR_BADFORMAT;
        EXPECT_EQ(CompressQuery(&ih, &oh), expected)
            << "in " << int(in) << " out " << int(out) << " flags " << flags;
      }
      // Without an output the query asks whether some coded form exists for the input. The answer
      // therefore has to agree with the table: an input passes alone exactly when it appears in an
      // entry valid for this host.
      const bool alone = in == FormatClass::Yuy2 || in == FormatClass::Uyvy ||
                         in == FormatClass::Rgb24 ||
                         (in == FormatClass::Rgb32 && flags == kHostAcceptsRgb32);
      EXPECT_EQ(CompressQuery(&ih, nullptr), alone ? ICERR_OK : ICERR_BADFORMAT) << int(in);
    }
  }
}

// All ten entries apply to every host, so the 0 passed to Listed below has no effect on the
// result. The remaining 54 of the 64 pairs must be refused.
TEST_F(Negotiation, DecompressQueryAcceptsExactlyTheListedPairs) {
  const std::vector<Acceptance> accepted = {
      {FormatClass::CompressedRgb32, FormatClass::Rgb32, -1},
      {FormatClass::CompressedRgb24, FormatClass::Rgb24, -1},
      {FormatClass::CompressedRgb24, FormatClass::Rgb32, -1},
      {FormatClass::CompressedYuy2, FormatClass::Yuy2, -1},
      {FormatClass::CompressedYuy2, FormatClass::Rgb24, -1},
      {FormatClass::CompressedYuy2, FormatClass::Rgb32, -1},
      {FormatClass::Yuy2, FormatClass::Rgb24, -1},
      {FormatClass::Yuy2, FormatClass::Rgb32, -1},
      {FormatClass::Uyvy, FormatClass::Rgb24, -1},
      {FormatClass::Uyvy, FormatClass::Rgb32, -1},
  };
  for (FormatClass in : kAllClasses) {
    const BITMAPINFOHEADER ih = HeaderOfClass(in);
    for (FormatClass out : kAllClasses) {
      BITMAPINFOHEADER oh = HeaderOfClass(out);
      const LRESULT expected = Listed(accepted, in, out, 0) ? ICERR_OK : ICERR_BADFORMAT;
      EXPECT_EQ(DecompressQuery(&ih, &oh), expected) << "in " << int(in) << " out " << int(out);
      // A different size, or a top-down output of the same size, is refused whatever the formats.
      oh.biWidth += 2;
      EXPECT_EQ(DecompressQuery(&ih, &oh), ICERR_BADFORMAT);
      oh.biWidth -= 2;
      oh.biHeight = -oh.biHeight;
      EXPECT_EQ(DecompressQuery(&ih, &oh), ICERR_BADFORMAT);
    }
    // Every compressed class and both YUV layouts can be decoded to something. Plain RGB and the
    // unknown class are no decompression input, even with no output named.
    const bool alone = IsCompressed(in) || in == FormatClass::Yuy2 || in == FormatClass::Uyvy;
    EXPECT_EQ(DecompressQuery(&ih, nullptr), alone ? ICERR_OK : ICERR_BADFORMAT) << int(in);
  }
}

TEST_F(Negotiation, PicturesNoFrameCanBeMadeOfAreRefusedEverywhere) {
  struct Size {
    std::int32_t width;
    std::int32_t height;
  };
  // Each size breaks a different rule: 1x4 has enough pixels but an odd width, and 2x1 has an even
  // width but only 2 pixels. 40000x20000 needs 1.6e9 bytes as YUY2, which still fits a signed
  // 32-bit value, and is refused all the same.
  const Size bad[] = {{0, 48}, {64, 0}, {-64, 48},      {64, -48},     {63, 48},
                      {2, 1},  {1, 4},  {65536, 65536}, {40000, 20000}};
  for (const Size s : bad) {
    for (FormatClass c : {FormatClass::Yuy2, FormatClass::Rgb24, FormatClass::Uyvy}) {
      const BITMAPINFOHEADER in = HeaderOfClass(c, s.width, s.height);
      BITMAPINFOHEADER out{};
      EXPECT_EQ(CompressQuery(&in, nullptr), ICERR_BADFORMAT) << s.width << "x" << s.height;
      EXPECT_EQ(CompressGetFormat(&in, &out), ICERR_BADFORMAT);
      // This call returns either a size or a negative error code, so a host that takes the result
      // for a length must check the sign first.
      EXPECT_LT(CompressGetSize(&in, nullptr), 0);
    }
    // The decoder has to refuse these sizes by itself, since a stream header can come from a file
    // and need not have passed through the compressor's checks.
    const BITMAPINFOHEADER compressed = OvrxHeader(16, s.width, s.height);
    BITMAPINFOHEADER out = Yuy2Header(s.width, s.height);
    EXPECT_EQ(DecompressQuery(&compressed, &out), ICERR_BADFORMAT);
    EXPECT_EQ(DecompressGetFormat(&compressed, &out), ICERR_BADFORMAT);
  }
  // The smallest pictures that work: 4 pixels of an even width.
  const BITMAPINFOHEADER small = Yuy2Header(2, 2);
  EXPECT_EQ(CompressQuery(&small, nullptr), ICERR_OK);
  const BITMAPINFOHEADER row = Rgb24Header(4, 1);
  EXPECT_EQ(CompressQuery(&row, nullptr), ICERR_OK);
  // A header shorter than the fields read is no header.
  BITMAPINFOHEADER short_header = Yuy2Header();
  // The dimensions are still valid, so the short biSize is the only reason left to refuse the
  // header.
  short_header.biSize = 12;
  EXPECT_EQ(CompressQuery(&short_header, nullptr), ICERR_BADFORMAT);
  // Nor is an output header: the frame's size is written into it.
  BITMAPINFOHEADER short_out = OvrxHeader(16);
  short_out.biSize = 12;
  const BITMAPINFOHEADER yuy2 = Yuy2Header();
  EXPECT_EQ(CompressQuery(&yuy2, &short_out), ICERR_BADFORMAT);
}

TEST_F(Negotiation, CompressGetFormatProposesOvrxWithTheWorstCaseSize) {
  struct Case {
    BITMAPINFOHEADER in;
    int compress_as_yuy2;
    int flags;
    int bits;
  };
  // The setting changes only RGB24, whose coded form goes from 24 to 16 bits. YUY2 input stays at
  // 16 bits with the setting on, and RGB32 needs the host flag to be accepted at all.
  const Case cases[] = {
      {Yuy2Header(), 0, 0, 16},  {UyvyHeader(), 0, 0, 16},
      {Rgb24Header(), 0, 0, 24}, {Rgb24Header(), 1, 0, 16},
      {Yuy2Header(), 1, 0, 16},  {Rgb32Header(), 0, kHostAcceptsRgb32, 32},
  };
  for (const Case& c : cases) {
    WriteSetting(kCompressAsYuy2, c.compress_as_yuy2 ? "1" : "0");
    SetHostFlagsForTesting(c.flags);
    BITMAPINFOHEADER in = c.in;
    // An arbitrary value in a field the format choice does not depend on, to show that the
    // proposal carries over the rest of the input header.
    in.biXPelsPerMeter = 1234;
    BITMAPINFOHEADER out;
    // The fill pattern makes a field the call leaves unset differ from the expected value, where a
    // zeroed header could hide it.
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_EQ(CompressGetFormat(&in, &out), ICERR_OK);
    EXPECT_EQ(out.biSize, 40u);
    EXPECT_EQ(out.biWidth, in.biWidth);
    EXPECT_EQ(out.biHeight, in.biHeight);
    EXPECT_EQ(out.biPlanes, 1);
    EXPECT_EQ(out.biCompression, kFourccOvrx);
    EXPECT_EQ(out.biBitCount, c.bits);
    EXPECT_EQ(out.biXPelsPerMeter, 1234);
    // The bound is worked out from 2 bytes a pixel for every case, 6144 bytes for 64x48, including
    // the RGB inputs coded at 24 and 32 bits. The size query must give the same figure, as a host
    // may allocate from either one.
    EXPECT_EQ(out.biSizeImage, WorstCaseCodedSize(64u * 48u * 2u));
    EXPECT_EQ(static_cast<std::uint64_t>(CompressGetSize(&in, nullptr)), out.biSizeImage);
  }
}

TEST_F(Negotiation, CompressGetFormatRefusalsAndHeaderSize) {
  const BITMAPINFOHEADER mjpg = HeaderOfClass(FormatClass::OtherFormat);
  // A null output only asks for the header length, and this is answered without judging the input:
  // an unsupported format and even a null input get 40.
  EXPECT_EQ(CompressGetFormat(&mjpg, nullptr), 40);
  EXPECT_EQ(CompressGetFormat(nullptr, nullptr), 40);
  BITMAPINFOHEADER out{};
  EXPECT_EQ(CompressGetFormat(&mjpg, &out), ICERR_BADFORMAT);
  SetHostFlagsForTesting(0);
  const BITMAPINFOHEADER rgb32 = Rgb32Header();
  EXPECT_EQ(CompressGetFormat(&rgb32, &out), ICERR_BADFORMAT);
  EXPECT_EQ(CompressQuery(&rgb32, nullptr), ICERR_BADFORMAT);
  // Longer input headers still propose the 40 bytes filled.
  struct {
    BITMAPINFOHEADER h;
    std::uint8_t extra[24];
  } long_in{};
  long_in.h = Yuy2Header();
  long_in.h.biSize = sizeof long_in;
  ASSERT_EQ(CompressGetFormat(&long_in.h, &out), ICERR_OK);
  EXPECT_EQ(out.biSize, 40u);
}

TEST_F(Negotiation, CompressGetSizeCoversTheWorstCase) {
  const BITMAPINFOHEADER rgb = Rgb24Header(640, 480);
  const BITMAPINFOHEADER yuy2 = Yuy2Header(640, 480);
  const LRESULT worst = static_cast<LRESULT>(WorstCaseCodedSize(640u * 480u * 2u));
  EXPECT_EQ(CompressGetSize(&rgb, nullptr), worst);
  EXPECT_EQ(CompressGetSize(&yuy2, nullptr), worst);
  // The figure is 1,536,000 bytes, while the YUY2 picture itself is 614,400, so the worst case is
  // more than two and a half times the uncompressed data.
  EXPECT_GT(worst, 640 * 480 * 5);  // more than the 5 bytes a pixel older hosts were told
}

TEST_F(Negotiation, DecompressGetFormatProposals) {
  struct Case {
    BITMAPINFOHEADER in;
    const char* rgboutput;  // null: absent from the profile
    int flags;
    int bits;
    std::uint32_t compression;
    std::uint32_t size_image;
  };
  const std::uint32_t w = 66, h = 10;  // 66 * 3 = 198: RGB24 rows are padded to 200 bytes
  // For 16-bit streams an explicit rgboutput wins over the host flag in both directions, and the
  // flag decides only when the setting is absent. Streams of 24 and 32 bits keep their own depth
  // even with the setting at 1, and uncompressed YUY2 and UYVY are offered as RGB24 even with it
  // at 0.
  const Case cases[] = {
      {OvrxHeader(16, w, h), nullptr, 0, 16, kFourccYuy2, w * h * 2},
      {OvrxHeader(16, w, h), nullptr, kHostSuggestsRgb, 24, BI_RGB, 200 * h},
      {OvrxHeader(16, w, h), "0", kHostSuggestsRgb, 16, kFourccYuy2, w * h * 2},
      {OvrxHeader(16, w, h), "1", 0, 24, BI_RGB, 200 * h},
      {OvrxHeader(24, w, h), nullptr, 0, 24, BI_RGB, 200 * h},
      {OvrxHeader(32, w, h), "1", 0, 32, BI_RGB, w * h * 4},
      {Yuy2Header(w, h), nullptr, 0, 24, BI_RGB, 200 * h},
      {UyvyHeader(w, h), "0", 0, 24, BI_RGB, 200 * h},
  };
  for (const Case& c : cases) {
    // Written in every round, null included, so that a value from the previous case does not
    // decide this one.
    WriteSetting(kRgbOutput, c.rgboutput);
    SetHostFlagsForTesting(c.flags);
    BITMAPINFOHEADER in = c.in;
    in.biYPelsPerMeter = 77;
    EXPECT_EQ(DecompressGetFormat(&in, nullptr), 40);
    BITMAPINFOHEADER out;
    std::memset(&out, 0xCD, sizeof out);
    ASSERT_EQ(DecompressGetFormat(&in, &out), ICERR_OK);
    EXPECT_EQ(out.biBitCount, c.bits);
    EXPECT_EQ(out.biCompression, c.compression);
    EXPECT_EQ(out.biSizeImage, c.size_image);
    EXPECT_EQ(out.biWidth, in.biWidth);
    EXPECT_EQ(out.biHeight, in.biHeight);
    EXPECT_EQ(out.biYPelsPerMeter, 77);
    EXPECT_EQ(out.biSize, 40u);
  }
  // RGB24 is not a decompression input, so a real proposal is refused, yet the length request is
  // still answered with 40.
  const BITMAPINFOHEADER rgb = Rgb24Header();
  BITMAPINFOHEADER out{};
  EXPECT_EQ(DecompressGetFormat(&rgb, nullptr), 40);
  EXPECT_EQ(DecompressGetFormat(&rgb, &out), ICERR_BADFORMAT);
  EXPECT_EQ(DecompressGetPalette(&rgb, &out), ICERR_BADFORMAT);
}

TEST_F(Negotiation, QueriesAreLogged) {
  WriteSetting(kLog, "1");
  const BITMAPINFOHEADER in = Yuy2Header();
  const BITMAPINFOHEADER out = OvrxHeader(16);
  // Capturing has to start before the two calls, since the log lines go to stderr while they run.
  // The return values are not examined here.
  testing::internal::CaptureStderr();
  CompressQuery(&in, &out);
  DecompressQuery(&out, nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  // The search allows other text around the line but includes its newline, so nothing may follow
  // the last field. An absent output is written as (null) without a bit count.
  EXPECT_NE(log.find("CompressQuery: input = YUY2, bits = 16, output = OVRX, bits = 16\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("DecompressQuery: input = OVRX, bits = 16, output = (null)\n"),
            std::string::npos)
      << log;
}

// An output the host describes as smaller than the picture the codec writes into it is refused,
// so the host picks another: RGB24 rows are padded to 4 bytes at every width, so width x 3 x
// height is too short wherever width x 3 is not a multiple of 4. A biSizeImage of 0 stands for
// the bitmap size the bit count gives.
TEST_F(Negotiation, DecompressOutputMustHoldThePicture) {
  struct Output {
    const char* name;
    std::uint32_t compression;
    int bits;
    std::uint32_t size_image;
    bool accepted;
  };
  constexpr std::int32_t h = 3;
  // Each even width here gives an RGB24 row that is not a multiple of 4: 6, 2166 and 4098 bytes.
  // The unpadded case below expects a refusal for all of them, so a width such as 4 or 64 would
  // break that expectation.
  for (std::int32_t w : {1, 2, 3, 5, 722, 1366}) {
    const auto uw = static_cast<std::uint32_t>(w);
    // Rounds the row up to 4 bytes. For width 722, 2166 becomes 2168, so three rows need 6504
    // bytes where unpadded rows would give 6498.
    const std::uint32_t stride = (uw * 3 + 3) & ~3u;
    const bool even = w % 2 == 0;  // odd widths are never accepted
    const Output outputs[] = {
        {"RGB24 padded rows", BI_RGB, 24, stride * h, even},
        {"RGB24 size 0", BI_RGB, 24, 0, even},
        {"RGB24 unpadded rows", BI_RGB, 24, uw * 3 * h, false},
        {"RGB24 one byte short", BI_RGB, 24, stride * h - 1, false},
        {"RGB32", BI_RGB, 32, uw * 4 * h, even},
        {"RGB32 one byte short", BI_RGB, 32, uw * 4 * h - 1, false},
        {"YUY2", kFourccYuy2, 16, uw * 2 * h, even},
        {"YUY2 one byte short", kFourccYuy2, 16, uw * 2 * h - 1, false},
        {"YUY2 size 0", kFourccYuy2, 16, 0, even},
        // A bit count below 16 with size 0 says the buffer is smaller than the YUY2 picture
        // (but for width 2, where rows of 12 bits are padded to the 4 bytes of a YUY2 row).
        {"YUY2 12 bits size 0", kFourccYuy2, 12, 0, w == 2},
        {"YUY2 12 bits whole size", kFourccYuy2, 12, uw * 2 * h, even},
    };
    const BITMAPINFOHEADER in = OvrxHeader(16, w, h);
    for (const Output& o : outputs) {
      SCOPED_TRACE(testing::Message() << "width " << w << ": " << o.name);
      BITMAPINFOHEADER out = Header(o.compression, o.bits, w, h);
      out.biSizeImage = o.size_image;
      const LRESULT expected = o.accepted ? ICERR_OK : ICERR_BADFORMAT;
      EXPECT_EQ(DecompressQuery(&in, &out), expected);
      // A new instance for every output, so that a sequence begun for an accepted one does not
      // influence the next. Begin must give the same answer as the query, because a host may start
      // without having asked.
      CodecInstance codec;
      EXPECT_EQ(DecompressBegin(codec, &in, &out), expected);
    }
    if (even) {  // the proposal is one the query takes
      BITMAPINFOHEADER proposed{};
      // Forces the RGB24 proposal, the one format here whose size depends on row padding. The
      // proposed size then goes back through the query, which would refuse it if the two calls
      // computed the stride differently.
      WriteSetting(kRgbOutput, "1");
      ASSERT_EQ(DecompressGetFormat(&in, &proposed), ICERR_OK);
      EXPECT_EQ(proposed.biSizeImage, stride * h);
      EXPECT_EQ(DecompressQuery(&in, &proposed), ICERR_OK);
    }
  }
}
