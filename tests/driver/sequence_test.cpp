// SPDX-License-Identifier: BSD-2-Clause
// The compression and decompression sequences driven as a host drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/colour_conversion.h"
#include "codec/frame_encoder.h"
#include "driver/compress_sequence.h"
#include "driver/decompress_sequence.h"
#include "driver/negotiation.h"
#include "driver_test_support.h"
#include "sequence_host.h"

namespace {

class Sequence : public ProfileTest {
 protected:
  void Settings(bool motion, bool ensure) {
    WriteSetting(kMotion, motion ? "1" : "0");
    WriteSetting(kEnsure, ensure ? "1" : "0");
  }
};

constexpr std::int32_t kW = 64;
constexpr std::int32_t kH = 48;
constexpr std::size_t kN = kW * kH * 2;

// The frames (counting from 1) that came out as key frames.
std::vector<int> KeyFramesOf(Host& host, std::size_t picture_bytes, int frames, bool pass_prev) {
  std::vector<int> keys;
  for (int t = 0; t < frames; ++t) {
    EXPECT_EQ(host.Frame(MovingPicture(picture_bytes, t), 0,
                         pass_prev ? reinterpret_cast<const void*>(1) : nullptr),
              ICERR_OK);
    if (host.flags == AVIIF_KEYFRAME) keys.push_back(t + 1);
    EXPECT_TRUE(host.flags == AVIIF_KEYFRAME || host.flags == 0) << host.flags;
    EXPECT_EQ(host.ckid, kFourccOvrx);
  }
  return keys;
}

std::vector<int> EveryFrame(int frames) {
  std::vector<int> all;
  for (int t = 1; t <= frames; ++t) all.push_back(t);
  return all;
}

}  // namespace

TEST_F(Sequence, KeyFrameSchedule) {
  struct Case {
    const char* name;
    bool motion;
    BITMAPINFOHEADER in;
    bool pass_prev;
    int frames;
    std::vector<int> keys;
    std::int32_t frames_since_key;  // after the last frame
  };
  const Case cases[] = {
      {"motion off: every frame a key frame", false, Yuy2Header(kW, kH), true, 70, EveryFrame(70),
       64},
      {"YUY2 with lpPrev", true, Yuy2Header(kW, kH), true, 130, {1, 65, 129}, 2},
      // The previous picture is the codec's own, lpPrev or not, for every input.
      {"RGB24 without lpPrev", true, Rgb24Header(kW, kH), false, 130, {1, 65, 129}, 2},
      {"YUY2 without lpPrev", true, Yuy2Header(kW, kH), false, 130, {1, 65, 129}, 2},
      {"UYVY without lpPrev", true, UyvyHeader(kW, kH), false, 130, {1, 65, 129}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.motion, false);
    Host host;
    ASSERT_EQ(host.Begin(c.in), ICERR_OK);
    const std::size_t bytes = c.in.biBitCount == 24 ? std::size_t{Rgb24Stride(kW)} * kH : kN;
    EXPECT_EQ(KeyFramesOf(host, bytes, c.frames, c.pass_prev), c.keys);
    EXPECT_EQ(host.codec.frames_since_key, c.frames_since_key);
  }
}

// Only delta frames and the key-frame trial need the scratch buffer; every sequence has two frame
// buffers of n bytes.
TEST_F(Sequence, ScratchBufferOnlyWithMotion) {
  struct Case {
    bool motion;
    bool ensure;
    bool scratch;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                       Case{true, true, true}}) {
    Settings(c.motion, c.ensure);
    Host host;
    ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
    EXPECT_EQ(host.codec.scratch_buffer != nullptr, c.scratch) << c.motion << c.ensure;
    EXPECT_NE(host.codec.frame_buffer[0], nullptr);
    EXPECT_NE(host.codec.frame_buffer[1], nullptr);
    EXPECT_EQ(host.codec.format.frame_size, kN);
    for (int t = 0; t < 3; ++t) ASSERT_EQ(host.Frame(MovingPicture(kN, t)), ICERR_OK);
  }
}

TEST_F(Sequence, HostKeyFrameRequestIsAnEqualityTest) {
  Settings(true, false);
  Host host;
  ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
  host.Frame(MovingPicture(kN, 0));
  host.Frame(MovingPicture(kN, 1), ICCOMPRESS_KEYFRAME);
  EXPECT_EQ(host.flags, AVIIF_KEYFRAME);
  host.Frame(MovingPicture(kN, 2), 3);
  EXPECT_EQ(host.flags, 0u);
  host.flags = AVIIF_KEYFRAME;  // a stale value from the host is overwritten
  host.Frame(MovingPicture(kN, 3));
  EXPECT_EQ(host.flags, 0u);
}

TEST_F(Sequence, IdenticalFramesGiveAnAllZeroDelta) {
  Settings(true, false);
  Host host;
  ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
  const std::vector<std::uint8_t> picture = MovingPicture(kN, 0);
  host.Frame(picture);
  host.Frame(picture);
  ASSERT_EQ(host.flags, 0u);
  std::vector<std::uint8_t> zeros(kN, 0);
  std::vector<std::uint8_t> expected(WorstCaseCodedSize(kN));
  expected.resize(EncodeFrame(zeros.data(), expected.data(), kN, expected.size()));
  EXPECT_EQ(host.Coded(), expected);
  EXPECT_EQ(std::vector<std::uint8_t>(expected.begin(), expected.begin() + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(Sequence, TrialKeepsOnlyAStrictlySmallerKeyFrame) {
  Settings(false, true);  // ensure alone turns motion on
  Host host;
  ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
  EXPECT_EQ(host.codec.motion_enabled, 1);
  // After a black frame the delta of any picture is the picture itself: equal sizes, delta kept.
  host.Frame(std::vector<std::uint8_t>(kN, 0));
  host.Frame(MovingPicture(kN, 1));
  EXPECT_EQ(host.flags, 0u);
  EXPECT_EQ(host.codec.frames_since_key, 2);
  // A scene cut: the key frame is smaller than the delta and replaces it; the count restarts at 0.
  host.Frame(RandomBytes(kN, 3));
  host.Frame(std::vector<std::uint8_t>(kN, 128));
  EXPECT_EQ(host.flags, AVIIF_KEYFRAME);
  EXPECT_EQ(host.codec.frames_since_key, 0);
}

// Round trips of moving clips (200 frames: four key-frame periods) for every input class and
// output kind, with and without motion.
TEST_F(Sequence, ClipsRoundTrip) {
  struct Case {
    BITMAPINFOHEADER in;
    int out_bits;
    bool motion;
    bool ensure;
  };
  const std::int32_t w = 30, h = 6;  // not a multiple of 8 pixels, RGB24 rows padded
  std::vector<Case> cases;
  for (int bits : {16, 24, 32}) {
    for (int mode = 0; mode < 3; ++mode) {
      cases.push_back({Yuy2Header(w, h), bits, mode > 0, mode > 1});
      cases.push_back({UyvyHeader(w, h), bits, mode > 0, mode > 1});
      cases.push_back({Rgb24Header(w, h), bits, mode > 0, mode > 1});
    }
  }
  SetHostFlagsForTesting(kHostAcceptsRgb32);
  cases.push_back({Rgb32Header(w, h), 32, true, true});
  cases.push_back({Rgb32Header(w, h), 32, false, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << int(ClassifyFormat(&c.in)) << " bits "
                                    << c.out_bits << " motion " << c.motion << c.ensure);
    Settings(c.motion, c.ensure);
    Host host;
    ASSERT_EQ(host.Begin(c.in), ICERR_OK);
    const FormatClass from = ClassifyFormat(&c.in);
    BITMAPINFOHEADER compressed = host.out;
    if (c.out_bits == 16) compressed.biBitCount = 16;  // RGB sources announced as YUY2
    if (c.out_bits == 24 && from == FormatClass::Rgb32) continue;
    Player player;
    if (player.Begin(compressed, c.out_bits) != ICERR_OK) {
      // Only the listed pairs decompress: RGB32 sources deliver RGB32 alone.
      EXPECT_TRUE(from == FormatClass::Rgb32 && c.out_bits != 32);
      continue;
    }
    const std::size_t input_size = from == FormatClass::Rgb24   ? Rgb24Stride(w) * h
                                   : from == FormatClass::Rgb32 ? std::size_t(w) * h * 4
                                                                : std::size_t(w) * h * 2;
    for (int t = 0; t < 200; ++t) {
      const std::vector<std::uint8_t> picture =
          t % 20 == 10 ? RandomBytes(input_size, t) : MovingPicture(input_size, t);
      ASSERT_EQ(host.Frame(picture, t == 40 ? ICCOMPRESS_KEYFRAME : 0), ICERR_OK);
      ASSERT_EQ(player.Frame(host.Coded(), host.flags == AVIIF_KEYFRAME), ICERR_OK);
      // The YUY2 picture the codec saw: converted, reordered or as given.
      std::vector<std::uint8_t> yuy2(std::size_t(w) * h * 2);
      if (from == FormatClass::Rgb24) Rgb24ToYuy2(picture.data(), yuy2.data(), w, h);
      if (from == FormatClass::Rgb32) Rgb32ToYuy2(picture.data(), yuy2.data(), w, h);
      if (from == FormatClass::Uyvy) UyvyToYuy2(picture.data(), yuy2.data(), yuy2.size());
      if (from == FormatClass::Yuy2) yuy2 = picture;
      std::vector<std::uint8_t> expected(player.picture.size());
      if (c.out_bits == 16) expected = yuy2;
      if (c.out_bits == 24) Yuy2ToRgb24(yuy2.data(), expected.data(), w, h);
      if (c.out_bits == 32) Yuy2ToRgb32(yuy2.data(), expected.data(), w, h);
      ASSERT_EQ(player.picture, expected) << "frame " << t;
      if (c.out_bits > 16) {
        EXPECT_EQ(player.out.biSizeImage, expected.size());
      }
    }
  }
}

// Capture hosts pass no previous picture, others unrelated bytes (their previous compressed
// output): delta frames are made against the codec's own copy either way, and decode exactly.
TEST_F(Sequence, PreviousPictureIsTheCodecsOwn) {
  Settings(true, false);
  const std::vector<std::uint8_t> garbage = RandomBytes(kN, 99);
  for (const BITMAPINFOHEADER& in : {Yuy2Header(kW, kH), UyvyHeader(kW, kH)}) {
    for (const void* prev :
         {static_cast<const void*>(garbage.data()), static_cast<const void*>(nullptr)}) {
      SCOPED_TRACE(testing::Message() << "UYVY " << (in.biCompression == kFourccUyvy) << " lpPrev "
                                      << (prev != nullptr));
      Host host;
      ASSERT_EQ(host.Begin(in), ICERR_OK);
      Player player;
      ASSERT_EQ(player.Begin(host.out, 16), ICERR_OK);
      for (int t = 0; t < 5; ++t) {
        const std::vector<std::uint8_t> picture = MovingPicture(kN, t);
        ASSERT_EQ(host.Frame(picture, 0, prev), ICERR_OK);
        EXPECT_EQ(host.flags == AVIIF_KEYFRAME, t == 0);
        ASSERT_EQ(player.Frame(host.Coded(), host.flags == AVIIF_KEYFRAME), ICERR_OK);
        std::vector<std::uint8_t> yuy2 = picture;
        if (in.biCompression == kFourccUyvy) UyvyToYuy2(picture.data(), yuy2.data(), kN);
        EXPECT_EQ(player.picture, yuy2) << t;
      }
    }
  }
}

// A host that sends frames without a begin: the first frame begins with its headers when a begin
// would take them, and says so in the log; other headers are refused and nothing is written.
TEST_F(Sequence, FrameWithoutBeginBeginsTheSequence) {
  Settings(true, false);
  WriteSetting(kLog, "1");
  Host host;
  host.in = Yuy2Header(kW, kH);
  ASSERT_EQ(CompressGetFormat(&host.in, &host.out), ICERR_OK);
  host.coded.assign(WorstCaseCodedSize(kN), 0xee);
  const BITMAPINFOHEADER good_out = host.out;

  // Refused: what a begin refuses (wrong output class, an odd width, a short picture).
  struct Refused {
    BITMAPINFOHEADER in;
    BITMAPINFOHEADER out;
  };
  BITMAPINFOHEADER short_in = host.in;
  short_in.biSizeImage = kN - 1;
  const Refused refused[] = {{host.in, OvrxHeader(24, kW, kH)},
                             {Yuy2Header(kW - 1, kH), OvrxHeader(16, kW - 1, kH)},
                             {short_in, good_out},
                             {Rgb32Header(kW, kH), OvrxHeader(32, kW, kH)}};
  const std::vector<std::uint8_t> picture = MovingPicture(kN, 0);
  for (const Refused& r : refused) {
    host.in = r.in;
    host.out = r.out;
    host.flags = 0x5A5A;
    host.ckid = 0x5A5A;
    EXPECT_EQ(host.Frame(picture), ICERR_BADFORMAT);
    EXPECT_EQ(host.codec.state, SequenceState::kIdle);
    EXPECT_EQ(host.out.biSizeImage, r.out.biSizeImage);
    EXPECT_EQ(host.flags, 0x5A5Au);
    EXPECT_EQ(host.ckid, 0x5A5Au);
  }
  EXPECT_EQ(host.coded, std::vector<std::uint8_t>(host.coded.size(), 0xee));

  // Accepted: the sequence runs as if begun, key frame first, then delta frames.
  host.in = Yuy2Header(kW, kH);
  host.out = good_out;
  Player player;
  ASSERT_EQ(player.Begin(good_out, 16), ICERR_OK);
  testing::internal::CaptureStderr();
  for (int t = 0; t < 3; ++t) {
    const std::vector<std::uint8_t> frame = MovingPicture(kN, t);
    ASSERT_EQ(host.Frame(frame), ICERR_OK);
    EXPECT_EQ(host.flags == AVIIF_KEYFRAME, t == 0);
    ASSERT_EQ(player.Frame(host.Coded(), host.flags == AVIIF_KEYFRAME), ICERR_OK);
    EXPECT_EQ(player.picture, frame);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CompressBegin implied by a frame without one: input = YUY2, bits = 16, "
                     "output = OVRX, bits = 16\n"),
            std::string::npos)
      << log;
  // The implied begin fixed the output like a begin: another class is refused.
  host.out = OvrxHeader(24, kW, kH);
  EXPECT_EQ(host.Frame(picture), ICERR_BADFORMAT);
  // A decompress sequence is not turned into a compress one.
  CompressEnd(host.codec);
  host.out = good_out;
  ASSERT_EQ(DecompressBegin(host.codec, &good_out, &player.out), ICERR_OK);
  EXPECT_EQ(host.Frame(picture), ICERR_ERROR);
}

// The output of a decompress sequence is fixed: by the begin, or, for a begin with no output or
// with the compressed format itself as the output, by the first frame whose output the query
// accepts. A frame with another output is refused and nothing is written.
TEST_F(Sequence, DecompressOutputIsFixedForTheSequence) {
  Settings(false, false);
  Host host;
  ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
  const BITMAPINFOHEADER compressed = host.out;
  ASSERT_EQ(host.Frame(MovingPicture(kN, 0)), ICERR_OK);
  const std::vector<std::uint8_t> key = host.Coded();

  BITMAPINFOHEADER rgb24 = Rgb24Header(kW, kH);
  rgb24.biSizeImage = Rgb24Stride(kW) * kH;
  const BITMAPINFOHEADER yuy2 = Yuy2Header(kW, kH);
  BITMAPINFOHEADER short_rgb24 = rgb24;
  short_rgb24.biSizeImage = kW * 3 * kH - 1;
  std::vector<std::uint8_t> expected(Rgb24Stride(kW) * kH);
  Yuy2ToRgb24(MovingPicture(kN, 0).data(), expected.data(), kW, kH);

  struct Case {
    const char* name;
    const BITMAPINFOHEADER* begin_out;  // null: none
  };
  const Case cases[] = {{"begun with RGB24", &rgb24},
                        {"begun with the compressed format", &compressed},
                        {"begun without an output", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodecInstance codec;
    BITMAPINFOHEADER in = compressed;
    in.biSizeImage = static_cast<DWORD>(key.size());
    ASSERT_EQ(DecompressBegin(codec, &compressed, c.begin_out), ICERR_OK);
    const auto frame = [&](const BITMAPINFOHEADER& out, std::vector<std::uint8_t>& picture) {
      BITMAPINFOHEADER header = out;
      ICDECOMPRESS d{};
      d.lpbiInput = &in;
      d.lpInput = const_cast<std::uint8_t*>(key.data());
      d.lpbiOutput = &header;
      d.lpOutput = picture.data();
      const LRESULT r = Decompress(codec, &d);
      EXPECT_EQ(std::memcmp(&header, &out, sizeof out), 0) << "the output header was written";
      return r;
    };
    std::vector<std::uint8_t> untouched(expected.size(), 0x77);
    std::vector<std::uint8_t> picture = untouched;
    // Outputs the query refuses (the compressed format, too short a buffer) fix nothing.
    EXPECT_EQ(frame(compressed, picture), ICERR_BADFORMAT);
    EXPECT_EQ(frame(short_rgb24, picture), ICERR_BADFORMAT);
    EXPECT_EQ(picture, untouched);
    ASSERT_EQ(frame(rgb24, picture), ICERR_OK);
    EXPECT_EQ(picture, expected);
    picture = untouched;
    EXPECT_EQ(frame(yuy2, picture), ICERR_BADFORMAT);
    EXPECT_EQ(picture, untouched);
    ASSERT_EQ(frame(rgb24, picture), ICERR_OK);
  }
  // The query and the begin still refuse other compressed outputs.
  const BITMAPINFOHEADER other = OvrxHeader(24, kW, kH);
  EXPECT_EQ(DecompressQuery(&compressed, &compressed), ICERR_BADFORMAT);
  CodecInstance codec;
  EXPECT_EQ(DecompressBegin(codec, &compressed, &other), ICERR_BADFORMAT);
}

TEST_F(Sequence, NoiseStaysInsideTheToldSize) {
  Settings(true, true);
  Host host;
  ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
  Player player;
  ASSERT_EQ(player.Begin(host.out, 16), ICERR_OK);
  for (int t = 0; t < 4; ++t) {
    // Worst case first: every residual takes the longest code.
    std::vector<std::uint8_t> picture = RandomBytes(kN, t);
    if (t == 0) {
      for (std::size_t i = 0; i < kN; ++i) {
        picture[i] = static_cast<std::uint8_t>(i % 2 == 0 ? (i / 2) * 139 : (i / 4) * 128);
      }
    }
    // The output buffer is exactly the told size: a write past it is caught by the sanitizer.
    std::vector<std::uint8_t> exact(host.coded.size());
    host.coded.swap(exact);
    ASSERT_EQ(host.Frame(picture), ICERR_OK);
    EXPECT_LE(host.out.biSizeImage, host.coded.size());
    ASSERT_EQ(player.Frame(host.Coded(), host.flags == AVIIF_KEYFRAME), ICERR_OK);
    EXPECT_EQ(player.picture, picture);
  }
}

TEST_F(Sequence, CompressRefusesWhatItCannotCode) {
  Settings(true, false);
  Host host;
  const std::vector<std::uint8_t> picture = MovingPicture(kN, 0);
  // Before any begin (and after the end, below): headers a begin refuses.
  host.in = Yuy2Header(kW, kH);
  host.out = OvrxHeader(24, kW, kH);
  host.coded.assign(WorstCaseCodedSize(kN), 0);
  EXPECT_EQ(host.Frame(picture), ICERR_BADFORMAT);
  ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
  ASSERT_EQ(host.Frame(picture), ICERR_OK);

  ICCOMPRESS c{};
  c.lpbiOutput = &host.out;
  c.lpOutput = host.coded.data();
  c.lpbiInput = &host.in;
  c.lpInput = const_cast<std::uint8_t*>(picture.data());
  EXPECT_EQ(Compress(host.codec, nullptr), ICERR_BADPARAM);
  for (int missing = 0; missing < 4; ++missing) {
    ICCOMPRESS m = c;
    if (missing == 0) m.lpbiOutput = nullptr;
    if (missing == 1) m.lpOutput = nullptr;
    if (missing == 2) m.lpbiInput = nullptr;
    if (missing == 3) m.lpInput = nullptr;
    EXPECT_EQ(Compress(host.codec, &m), ICERR_BADPARAM) << missing;
  }
  // Headers that differ from the begun sequence in size or class.
  BITMAPINFOHEADER bigger = Yuy2Header(kW * 2, kH);
  BITMAPINFOHEADER rgb = Rgb24Header(kW, kH);
  BITMAPINFOHEADER other_out = OvrxHeader(24, kW, kH);
  for (BITMAPINFOHEADER* in : {&bigger, &rgb}) {
    ICCOMPRESS m = c;
    m.lpbiInput = in;
    EXPECT_EQ(Compress(host.codec, &m), ICERR_BADFORMAT);
  }
  ICCOMPRESS m = c;
  m.lpbiOutput = &other_out;
  EXPECT_EQ(Compress(host.codec, &m), ICERR_BADFORMAT);

  EXPECT_EQ(CompressEnd(host.codec), ICERR_OK);
  EXPECT_EQ(host.codec.buffer_index, 3);
  EXPECT_EQ(host.codec.frame_buffer[0], nullptr);
  {
    ICCOMPRESS refused = c;
    refused.lpbiOutput = &other_out;
    EXPECT_EQ(Compress(host.codec, &refused), ICERR_BADFORMAT);
    EXPECT_EQ(host.codec.frame_buffer[0], nullptr);
  }

  // A begin that is refused leaves the instance idle, with nothing allocated.
  const BITMAPINFOHEADER odd = Yuy2Header(63, kH);
  const BITMAPINFOHEADER out = OvrxHeader(16, 63, kH);
  EXPECT_EQ(CompressBegin(host.codec, &odd, &out), ICERR_BADFORMAT);
  EXPECT_EQ(host.codec.frame_buffer[0], nullptr);
  EXPECT_EQ(host.codec.scratch_buffer, nullptr);
  ICCOMPRESS odd_frame = c;
  odd_frame.lpbiInput = const_cast<BITMAPINFOHEADER*>(&odd);
  odd_frame.lpbiOutput = const_cast<BITMAPINFOHEADER*>(&out);
  EXPECT_EQ(Compress(host.codec, &odd_frame), ICERR_BADFORMAT);
  EXPECT_EQ(host.codec.frame_buffer[0], nullptr);
}

TEST_F(Sequence, DecompressRefusesAndReportsDamage) {
  Settings(true, false);
  Host host;
  ASSERT_EQ(host.Begin(Yuy2Header(kW, kH)), ICERR_OK);
  host.Frame(MovingPicture(kN, 0));
  const std::vector<std::uint8_t> key = host.Coded();

  Player player;
  player.in = host.out;
  player.out = Yuy2Header(kW, kH);
  player.picture.assign(kN, 0);
  EXPECT_NE(player.Frame(key, true), ICERR_OK);  // no sequence begun
  ASSERT_EQ(player.Begin(host.out, 16), ICERR_OK);

  // A delta frame first adds zeros: the picture is the decoded difference itself.
  ASSERT_EQ(player.Frame(key, false), ICERR_OK);
  EXPECT_EQ(player.picture, MovingPicture(kN, 0));

  // Truncated data: a picture is delivered, and the damage reported.
  std::vector<std::uint8_t> truncated(key.begin(),
                                      key.begin() + static_cast<std::ptrdiff_t>(key.size() / 2));
  EXPECT_EQ(player.Frame(truncated, true), ICERR_ERROR);
  {  // a size of 0: nothing may be read
    ICDECOMPRESS d{};
    BITMAPINFOHEADER empty = player.in;
    empty.biSizeImage = 0;
    d.lpbiInput = &empty;
    d.lpInput = const_cast<std::uint8_t*>(key.data());
    d.lpbiOutput = &player.out;
    d.lpOutput = player.picture.data();
    EXPECT_EQ(Decompress(player.codec, &d), ICERR_ERROR);
  }

  // An output of another size, a changed input size, missing pointers.
  BITMAPINFOHEADER saved = player.out;
  player.out.biWidth = kW / 2;
  EXPECT_EQ(player.Frame(key, true), ICERR_BADFORMAT);
  player.out = saved;
  player.in.biHeight = kH * 2;
  EXPECT_EQ(player.Frame(key, true), ICERR_BADFORMAT);
  player.in.biHeight = kH;
  ICDECOMPRESS d{};
  d.lpbiInput = &player.in;
  d.lpInput = const_cast<std::uint8_t*>(key.data());
  d.lpbiOutput = &player.out;
  EXPECT_EQ(Decompress(player.codec, &d), ICERR_BADPARAM);
  EXPECT_EQ(Decompress(player.codec, nullptr), ICERR_BADPARAM);

  EXPECT_EQ(DecompressEnd(player.codec), ICERR_OK);
  EXPECT_NE(player.Frame(key, true), ICERR_OK);
}

TEST_F(Sequence, UncompressedInputIsDeliveredByConversion) {
  for (const BITMAPINFOHEADER& in : {Yuy2Header(kW, kH), UyvyHeader(kW, kH)}) {
    Player player;
    ASSERT_EQ(player.Begin(in, 24), ICERR_OK);
    const std::vector<std::uint8_t> picture = MovingPicture(kN, 3);
    ASSERT_EQ(player.Frame(picture, false), ICERR_OK);
    std::vector<std::uint8_t> yuy2 = picture;
    if (in.biCompression == kFourccUyvy) UyvyToYuy2(picture.data(), yuy2.data(), kN);
    std::vector<std::uint8_t> expected(player.picture.size());
    Yuy2ToRgb24(yuy2.data(), expected.data(), kW, kH);
    EXPECT_EQ(player.picture, expected);
    // Shorter than a picture: refused.
    EXPECT_EQ(player.Frame(std::vector<std::uint8_t>(kN / 2), true), ICERR_BADSIZE);
  }
}

// A host whose header says the picture is shorter than its size needs (and whose buffer holds
// only that much) is refused at query, begin and frame, and nothing is read or written.
TEST_F(Sequence, ShortUncompressedPictureIsRefused) {
  Settings(true, false);
  constexpr std::int32_t w = 64, h = 32;
  for (const BITMAPINFOHEADER& header : {Yuy2Header(w, h), UyvyHeader(w, h), Rgb24Header(w, h)}) {
    const std::uint32_t needed = header.biBitCount == 24 ? Rgb24Stride(w) * h : w * h * 2;
    BITMAPINFOHEADER short_in = header;
    short_in.biSizeImage = 100;
    BITMAPINFOHEADER out{};
    ASSERT_EQ(CompressGetFormat(&header, &out), ICERR_OK);
    EXPECT_EQ(CompressQuery(&short_in, nullptr), ICERR_BADFORMAT);
    EXPECT_EQ(CompressQuery(&short_in, &out), ICERR_BADFORMAT);
    BITMAPINFOHEADER exact = header;
    exact.biSizeImage = needed;
    EXPECT_EQ(CompressQuery(&exact, &out), ICERR_OK);
    exact.biSizeImage = needed - 1;
    EXPECT_EQ(CompressQuery(&exact, &out), ICERR_BADFORMAT);

    CodecInstance codec;
    EXPECT_EQ(CompressBegin(codec, &short_in, &out), ICERR_BADFORMAT);
    ASSERT_EQ(CompressBegin(codec, &header, &out), ICERR_OK);
    std::vector<std::uint8_t> input(100, 0x55);  // exactly what the header claims
    std::vector<std::uint8_t> coded(WorstCaseCodedSize(w * h * 2), 0xee);
    ICCOMPRESS c{};
    c.lpbiInput = &short_in;
    c.lpInput = input.data();
    c.lpbiOutput = &out;
    c.lpOutput = coded.data();
    const DWORD told = out.biSizeImage;
    EXPECT_EQ(Compress(codec, &c), ICERR_BADSIZE);
    EXPECT_EQ(out.biSizeImage, told);
    EXPECT_EQ(coded, std::vector<std::uint8_t>(coded.size(), 0xee));
    CompressEnd(codec);
  }
}
