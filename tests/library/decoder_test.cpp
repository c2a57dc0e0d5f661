// SPDX-License-Identifier: BSD-2-Clause
// The library's decoder gives back the stream's pictures in every output format and layout, says
// what each frame is worth, and every call given hostile arguments answers an error value
// without writing outside the caller's buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "codec/colour_conversion.h"
#include "ovidrax/ovidrax.h"
#include "tests/media/test_media.h"

namespace {

// Codes a short moving clip once with the library's encoder, then plays the frames back through
// decoders and compares the pictures with the sources byte for byte. The clip and its frames are
// built on first use and shared by the tests, which only read them. A decoder carries its last
// picture from call to call, so tests that play delta frames feed them in coded order to one
// decoder. Output buffers are filled with a known byte first, so that a write to padding, past the
// end or during a refused call shows up. The remaining tests cover argument checks, size limits,
// result texts and the worst-case frame size.
constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 96;
// Size of a packed YUY2 picture: 160 * 96 * 2 = 30720 bytes. The width has to stay even, as two
// pixels share a chroma pair and the library refuses an odd width.
constexpr std::size_t kYuy2Size = static_cast<std::size_t>(kWidth) * kHeight * 2;
constexpr std::uint8_t kGuard = 0x5a;

// One coded frame with the key flag as the encoder reported it; the tests hand the flag back to
// the decoder together with the bytes.
struct Coded {
  std::vector<std::uint8_t> bytes;
  int key = 0;
};

// 10 YUY2 pictures of a photograph, drifting a pixel pair a frame, and their frames coded with
// inter-frame coding (a key frame, then delta frames).
const std::vector<std::vector<std::uint8_t>>& Pictures() {
  // Built by the first caller and kept until the process ends, so references and pointers into it
  // stay valid across tests.
  static const std::vector<std::vector<std::uint8_t>> pictures = [] {
    std::vector<std::vector<std::uint8_t>> p;
    // The crop moves by 2 pixels a frame, a whole YUY2 pair, so the chroma samples keep their
    // places relative to the luma.
    for (int i = 0; i < 10; ++i)
      p.push_back(MediaYuy2Frame("seeding.jpg", 2000 + 2 * i, 1200, kWidth, kHeight));
    return p;
  }();
  return pictures;
}

const std::vector<Coded>& Frames() {
  // One encoder codes all the pictures in order, because a delta frame depends on the picture
  // before it. The result is kept for the whole process, which lets the step table further down
  // store pointers into these frames.
  static const std::vector<Coded> frames = [] {
    std::vector<Coded> f;
    ovidrax_encoder_settings settings{};
    settings.inter_frame = 1;
    ovidrax_encoder* encoder = nullptr;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda that
    // returns a vector does not allow.
    EXPECT_EQ(ovidrax_encoder_create(kWidth, kHeight, OVIDRAX_YUY2, &settings, &encoder),
              OVIDRAX_OK);
    std::vector<std::uint8_t> out(ovidrax_max_coded_size(kWidth, kHeight));
    for (const auto& picture : Pictures()) {
      // The picture struct serves both as encoder input and as decoder output, so its data pointer
      // is not const and the cast is needed here. Stride 0 means packed rows.
      const ovidrax_picture in{const_cast<std::uint8_t*>(picture.data()), picture.size(), 0,
                               OVIDRAX_YUY2, 0};
      std::size_t size = 0;
      int key = 0;
      EXPECT_EQ(ovidrax_encode(encoder, &in, 0, out.data(), out.size(), &size, &key), OVIDRAX_OK);
      // The output buffer has worst-case size and is reused for the next picture, so just the
      // bytes this frame takes are copied out.
      f.push_back({{out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)}, key});
    }
    ovidrax_encoder_destroy(encoder);
    return f;
  }();
  return frames;
}

// The picture as the codec's own conversions deliver it: packed top-down rows of the format.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& yuy2, int format) {
  const std::size_t w = kWidth, h = kHeight;
  if (format == OVIDRAX_YUY2) return yuy2;
  if (format == OVIDRAX_UYVY) {
    std::vector<std::uint8_t> out(yuy2.size());
    // Swapping the two bytes of each pair is its own inverse, so the UYVY to YUY2 conversion also
    // turns YUY2 into UYVY.
    UyvyToYuy2(yuy2.data(), out.data(), out.size());
    return out;
  }
  const std::size_t pixel = format == OVIDRAX_RGB24 ? 3 : 4;
  // The RGB24 converter writes rows at the stride given by Rgb24Stride, which need not equal the
  // pixel bytes for every width; RGB32 rows are 4 bytes a pixel and need no padding.
  const std::size_t stride = format == OVIDRAX_RGB24 ? Rgb24Stride(kWidth) : w * 4;
  std::vector<std::uint8_t> bottom_up(stride * h);
  if (format == OVIDRAX_RGB24) {
    Yuy2ToRgb24(yuy2.data(), bottom_up.data(), kWidth, kHeight);
  } else {
    Yuy2ToRgb32(yuy2.data(), bottom_up.data(), kWidth, kHeight);
  }
  std::vector<std::uint8_t> out(w * pixel * h);
  // The converters write bottom-up, so the rows are flipped here: output row 0 comes from stored
  // row 95. Copying w * pixel bytes a row also drops any padding.
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(&out[y * w * pixel], &bottom_up[(h - 1 - y) * stride], w * pixel);
  return out;
}

// Pixel bytes in a row without padding: 480 for RGB24, 640 for RGB32 and 320 for the two 4:2:2
// formats, which take the last branch.
std::size_t RowBytes(int format) {
  return static_cast<std::size_t>(kWidth) * (format == OVIDRAX_RGB24   ? 3u
                                             : format == OVIDRAX_RGB32 ? 4u
                                                                       : 2u);
}

TEST(LibraryDecoder, DeliversThePicturesInEveryFormatAndLayout) {
  struct Case {
    int format;
    std::size_t padding;  // bytes after each row
    bool bottom_up;
  };
  // Paddings such as 5 and 6 give strides that are not a multiple of 4, so the decoder cannot rely
  // on aligned rows. The unpadded cases cover the packed form in each format.
  const Case cases[] = {
      {OVIDRAX_YUY2, 0, false}, {OVIDRAX_YUY2, 6, true},   {OVIDRAX_UYVY, 0, false},
      {OVIDRAX_UYVY, 32, true}, {OVIDRAX_RGB24, 0, false}, {OVIDRAX_RGB24, 0, true},
      {OVIDRAX_RGB24, 5, true}, {OVIDRAX_RGB32, 0, false}, {OVIDRAX_RGB32, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " padding " + std::to_string(c.padding) +
                 (c.bottom_up ? " bottom-up" : ""));
    // Each case gets a new decoder and plays the clip from its key frame, so no reference picture
    // is carried over from another format.
    ovidrax_decoder* decoder = nullptr;
    ASSERT_EQ(ovidrax_decoder_create(kWidth, kHeight, 0, &decoder), OVIDRAX_OK);
    const std::size_t row = RowBytes(c.format);
    const std::size_t stride = row + c.padding;
    for (std::size_t i = 0; i < Frames().size(); ++i) {
      // Exactly the picture's bytes: the last row ends the buffer, guard bytes after it.
      const std::size_t size = stride * (kHeight - 1) + row;
      std::vector<std::uint8_t> out(size + 16, kGuard);
      // With no padding the stride is given as 0, which the library takes as packed rows;
      // otherwise the real stride is given. The stated size leaves out the 16 guard bytes. For
      // RGB24 with 5 bytes of padding, the stride is 485 and the size 485 * 95 + 480 = 46555.
      const ovidrax_picture picture{out.data(), size, c.padding == 0 ? 0 : stride, c.format,
                                    c.bottom_up ? 1 : 0};
      // Starts at a value that is not expected back, so a call that leaves the state unset fails
      // the check below.
      int state = -1;
      ASSERT_EQ(ovidrax_decode(decoder, Frames()[i].bytes.data(), Frames()[i].bytes.size(),
                               Frames()[i].key, &picture, &state),
                OVIDRAX_OK);
      EXPECT_EQ(state, OVIDRAX_FRAME_COMPLETE);
      const std::vector<std::uint8_t> want = Expected(Pictures()[i], c.format);
      for (std::size_t y = 0; y < static_cast<std::size_t>(kHeight); ++y) {
        // Finds where picture row y lies in memory. Bottom-up, row 0 is at 95 * stride and row 95
        // at the start of the buffer.
        const std::size_t at = (c.bottom_up ? kHeight - 1 - y : y) * stride;
        ASSERT_EQ(std::memcmp(&out[at], &want[y * row], row), 0) << "frame " << i << " row " << y;
        // The row that is last in memory has no padding inside the stated size, so this loop runs
        // on into the guard bytes and must stop at the end of the vector. For UYVY with 32 bytes
        // of padding, that row's stride would end at 33792, but the vector ends at 33776.
        for (std::size_t b = at + row; b < at + stride && b < out.size(); ++b)
          ASSERT_EQ(out[b], kGuard) << "padding written, frame " << i << " row " << y;
      }
      // The guard bytes after the stated size must be untouched in every layout, packed ones
      // included.
      for (std::size_t b = size; b < out.size(); ++b) ASSERT_EQ(out[b], kGuard);
    }
    ovidrax_decoder_destroy(decoder);
  }
  // Makes sure the clip really exercised both kinds of frame; if all were key frames, the
  // comparisons above would say nothing about delta decoding.
  EXPECT_EQ(Frames()[0].key, 1);
  EXPECT_EQ(Frames()[5].key, 0);
}

// A stream played with gaps and damage: each answer, and the picture delivered where one is.
TEST(LibraryDecoder, SaysWhetherAFrameIsCompleteCutOrDamaged) {
  const std::vector<Coded>& f = Frames();
  // Three quarters of a valid key frame: long enough to pass the length check, too short to fill
  // the picture, so it is reported as cut and not refused.
  std::vector<std::uint8_t> cut = f[0].bytes;
  cut.resize(cut.size() * 3 / 4);
  // A whole key frame with 4 extra bytes. The picture is complete, so the state is left over and
  // the next delta frame can still build on it.
  std::vector<std::uint8_t> appended = f[0].bytes;
  appended.insert(appended.end(), {0, 0, 0, 0});
  // The same key frame filled with zeros to 4 bytes more than the largest possible frame. It is
  // reported as damaged, though its picture still comes out right.
  std::vector<std::uint8_t> too_long = f[0].bytes;
  too_long.resize(ovidrax_max_coded_size(kWidth, kHeight) + 4, 0);
  // These two sit on either side of the minimum length: one byte below it the call fails with an
  // error, and exactly at it the frame is decoded and found cut.
  std::vector<std::uint8_t> too_short(ovidrax_min_frame_size(kWidth, kHeight) - 1, 0xff);
  std::vector<std::uint8_t> just_long_enough(too_short.size() + 1, 0xff);
  const std::vector<std::uint8_t> empty;
  // One call to the decoder and its expected answer. A state of -1 means the call must leave the
  // caller's variable alone, as it does for refused frames. A picture of -1 leaves the output
  // unchecked, since what a cut or unreferenced frame delivers is not fixed here.
  struct Step {
    const char* what;
    const std::vector<std::uint8_t>* frame;
    int key;
    int result;
    int state;
    int picture;  // the source picture that comes out, -1: none checked
    bool reset_before = false;
  };
  // The order matters, since each step relies on the decoder state left by the ones before. An
  // empty frame repeats the last picture and keeps it as reference, so the next delta frame is
  // complete. A cut frame or a refused one drops the reference, and delta frames are then damaged
  // until a key frame arrives. Steps added in the middle can change what later ones should expect.
  const Step steps[] = {
      {"empty frame first", &empty, 1, OVIDRAX_ERROR_NO_PICTURE, -1, -1},
      {"delta frame first", &f[1].bytes, 0, OVIDRAX_OK, OVIDRAX_FRAME_DAMAGED, -1},
      {"key frame", &f[0].bytes, 1, OVIDRAX_OK, OVIDRAX_FRAME_COMPLETE, 0},
      {"delta frame", &f[1].bytes, 0, OVIDRAX_OK, OVIDRAX_FRAME_COMPLETE, 1},
      {"empty frame repeats", &empty, 0, OVIDRAX_OK, OVIDRAX_FRAME_COMPLETE, 1},
      {"delta after the repeat", &f[2].bytes, 0, OVIDRAX_OK, OVIDRAX_FRAME_COMPLETE, 2},
      {"cut frame", &cut, 1, OVIDRAX_OK, OVIDRAX_FRAME_CUT, -1},
      {"delta after a cut one", &f[1].bytes, 0, OVIDRAX_OK, OVIDRAX_FRAME_DAMAGED, -1},
      {"key frame again", &f[0].bytes, 1, OVIDRAX_OK, OVIDRAX_FRAME_COMPLETE, 0},
      {"too short", &too_short, 0, OVIDRAX_ERROR_FRAME_TOO_SHORT, -1, -1},
      {"delta after a refusal", &f[1].bytes, 0, OVIDRAX_OK, OVIDRAX_FRAME_DAMAGED, -1},
      {"the shortest frame taken", &just_long_enough, 1, OVIDRAX_OK, OVIDRAX_FRAME_CUT, -1},
      {"longer than any frame", &too_long, 1, OVIDRAX_OK, OVIDRAX_FRAME_DAMAGED, 0},
      {"a word appended", &appended, 1, OVIDRAX_OK, OVIDRAX_FRAME_LEFT_OVER, 0},
      {"delta after a whole picture", &f[1].bytes, 0, OVIDRAX_OK, OVIDRAX_FRAME_COMPLETE, 1},
      {"key frame", &f[0].bytes, 1, OVIDRAX_OK, OVIDRAX_FRAME_COMPLETE, 0},
      {"delta after a reset", &f[1].bytes, 0, OVIDRAX_OK, OVIDRAX_FRAME_DAMAGED, -1, true},
  };
  ovidrax_decoder* decoder = nullptr;
  ASSERT_EQ(ovidrax_decoder_create(kWidth, kHeight, 1, &decoder), OVIDRAX_OK);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.reset_before) {
      // Without the reset, this delta frame would be complete, as the step before it decoded its
      // key frame.
      ASSERT_EQ(ovidrax_decoder_reset(decoder), OVIDRAX_OK);
    }
    std::vector<std::uint8_t> out(kYuy2Size, kGuard);
    const ovidrax_picture picture{out.data(), out.size(), 0, OVIDRAX_YUY2, 0};
    int state = -1;
    // An empty frame is passed as a null pointer with size 0, which is a valid call; a null
    // pointer with a size above 0 is an error, as the hostile argument test checks.
    EXPECT_EQ(ovidrax_decode(decoder, s.frame->empty() ? nullptr : s.frame->data(), s.frame->size(),
                             s.key, &picture, &state),
              s.result);
    EXPECT_EQ(state, s.state);
    if (s.result != OVIDRAX_OK) {
      EXPECT_EQ(out, std::vector<std::uint8_t>(kYuy2Size, kGuard));  // untouched
    }
    if (s.picture >= 0) {
      EXPECT_EQ(out, Pictures()[static_cast<std::size_t>(s.picture)]);
    }
  }
  ovidrax_decoder_destroy(decoder);
}

// Hostile arguments: an error value each, the session pointer cleared, the buffers untouched.
TEST(LibraryCalls, HostileArgumentsGetErrorValues) {
  ovidrax_encoder* encoder = nullptr;
  ovidrax_decoder* decoder = nullptr;
  // Null settings are accepted and select the defaults. These two sessions serve all the encode
  // and decode cases below, so they also show that refused calls do no lasting harm.
  ASSERT_EQ(ovidrax_encoder_create(kWidth, kHeight, OVIDRAX_YUY2, nullptr, &encoder), OVIDRAX_OK);
  ASSERT_EQ(ovidrax_decoder_create(kWidth, kHeight, 1, &decoder), OVIDRAX_OK);
  const std::size_t capacity = ovidrax_max_coded_size(kWidth, kHeight);
  std::vector<std::uint8_t> source = Pictures()[0];
  // Both output buffers are 16 bytes longer than the size told to the library, so a write just
  // past the end is seen too.
  std::vector<std::uint8_t> out(capacity + 16, kGuard);
  std::vector<std::uint8_t> picture(kYuy2Size + 16, kGuard);
  const std::vector<std::uint8_t>& frame = Frames()[0].bytes;
  std::size_t size = 0;
  int key = 0;
  // The helpers build calls that are valid but for what a case changes, so the expected error can
  // come from that argument alone. They capture by reference and must not outlive these buffers.
  const auto in = [&](std::size_t bytes, std::size_t stride, int format) {
    return ovidrax_picture{source.data(), bytes, stride, format, 0};
  };
  const auto to = [&](std::size_t bytes, std::size_t stride, int format) {
    // Output pictures are bottom-up here, so a wrongly accepted size or stride would have the
    // first row written near the end of the buffer.
    return ovidrax_picture{picture.data(), bytes, stride, format, 1};
  };
  const auto encode = [&](ovidrax_picture p, std::size_t cap) {
    return ovidrax_encode(encoder, &p, 0, out.data(), cap, &size, &key);
  };
  const auto decode = [&](ovidrax_picture p) {
    // The state pointer is optional: null is passed here, and the same helper makes a successful
    // call at the end of the test.
    return ovidrax_decode(decoder, frame.data(), frame.size(), 1, &p, nullptr);
  };
  const auto create_encoder = [](std::int32_t w, std::int32_t h, int format,
                                 ovidrax_encoder_settings s) {
    ovidrax_encoder* e = reinterpret_cast<ovidrax_encoder*>(&e);  // a stale value, to be cleared
    const int r = ovidrax_encoder_create(w, h, format, &s, &e);
    // A failed create must clear the caller's pointer, so that a caller who ignores the result
    // does not go on to use or destroy a stale one.
    EXPECT_EQ(e, nullptr);
    return r;
  };
  const auto create_decoder = [](std::int32_t w, std::int32_t h, int threads) {
    ovidrax_decoder* d = reinterpret_cast<ovidrax_decoder*>(&d);
    const int r = ovidrax_decoder_create(w, h, threads, &d);
    EXPECT_EQ(d, nullptr);
    return r;
  };
  // Each settings value is zero except for one field out of range, so the settings error has a
  // single cause.
  ovidrax_encoder_settings interval{};
  interval.key_frame_interval = 65;
  ovidrax_encoder_settings negative{};
  negative.key_frame_interval = -1;
  ovidrax_encoder_settings threads{};
  threads.threads = 65;
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
  };
  // Sizes are chosen close to the limits. A YUY2 picture with stride 321 needs 321 * 95 + 320 =
  // 30815 bytes, more than the 30720 stated, and packed RGB24 needs 46080. With a stride of
  // SIZE_MAX / 4 the product of rows and stride does not fit std::size_t, so the check must not
  // rely on a plain multiplication.
  const Case cases[] = {
      {"encoder: no place for it",
       [] { return ovidrax_encoder_create(64, 64, OVIDRAX_YUY2, nullptr, nullptr); },
       OVIDRAX_ERROR_NULL_POINTER},
      {"encoder: width 0", [&] { return create_encoder(0, 64, OVIDRAX_YUY2, {}); },
       OVIDRAX_ERROR_PICTURE_SIZE},
      {"encoder: negative height", [&] { return create_encoder(64, -64, OVIDRAX_YUY2, {}); },
       OVIDRAX_ERROR_PICTURE_SIZE},
      {"encoder: odd width", [&] { return create_encoder(63, 64, OVIDRAX_YUY2, {}); },
       OVIDRAX_ERROR_PICTURE_SIZE},
      {"encoder: 2x1", [&] { return create_encoder(2, 1, OVIDRAX_YUY2, {}); },
       OVIDRAX_ERROR_PICTURE_SIZE},
      {"encoder: 65536x65536", [&] { return create_encoder(65536, 65536, OVIDRAX_RGB24, {}); },
       OVIDRAX_ERROR_PICTURE_SIZE},
      {"encoder: no such format", [&] { return create_encoder(64, 64, 99, {}); },
       OVIDRAX_ERROR_PIXEL_FORMAT},
      {"encoder: RGB32 input", [&] { return create_encoder(64, 64, OVIDRAX_RGB32, {}); },
       OVIDRAX_ERROR_PIXEL_FORMAT},
      {"encoder: interval 65", [&] { return create_encoder(64, 64, OVIDRAX_YUY2, interval); },
       OVIDRAX_ERROR_SETTINGS},
      {"encoder: interval -1", [&] { return create_encoder(64, 64, OVIDRAX_YUY2, negative); },
       OVIDRAX_ERROR_SETTINGS},
      {"encoder: 65 threads", [&] { return create_encoder(64, 64, OVIDRAX_YUY2, threads); },
       OVIDRAX_ERROR_SETTINGS},
      {"decoder: no place for it", [] { return ovidrax_decoder_create(64, 64, 0, nullptr); },
       OVIDRAX_ERROR_NULL_POINTER},
      {"decoder: 0x0", [&] { return create_decoder(0, 0, 0); }, OVIDRAX_ERROR_PICTURE_SIZE},
      {"decoder: 65536x65536", [&] { return create_decoder(65536, 65536, 0); },
       OVIDRAX_ERROR_PICTURE_SIZE},
      {"decoder: -1 threads", [&] { return create_decoder(64, 64, -1); }, OVIDRAX_ERROR_SETTINGS},
      {"encode: no encoder",
       [&] {
         const ovidrax_picture p = in(kYuy2Size, 0, OVIDRAX_YUY2);
         return ovidrax_encode(nullptr, &p, 0, out.data(), capacity, &size, &key);
       },
       OVIDRAX_ERROR_NULL_POINTER},
      {"encode: no picture",
       [&] { return ovidrax_encode(encoder, nullptr, 0, out.data(), capacity, &size, &key); },
       OVIDRAX_ERROR_NULL_POINTER},
      {"encode: no picture data",
       [&] {
         // The size is right and just the data pointer is null, so the size check cannot be what
         // refuses the call.
         const ovidrax_picture p{nullptr, kYuy2Size, 0, OVIDRAX_YUY2, 0};
         return ovidrax_encode(encoder, &p, 0, out.data(), capacity, &size, &key);
       },
       OVIDRAX_ERROR_NULL_POINTER},
      {"encode: no output",
       [&] {
         const ovidrax_picture p = in(kYuy2Size, 0, OVIDRAX_YUY2);
         return ovidrax_encode(encoder, &p, 0, nullptr, capacity, &size, &key);
       },
       OVIDRAX_ERROR_NULL_POINTER},
      {"encode: no size",
       [&] {
         const ovidrax_picture p = in(kYuy2Size, 0, OVIDRAX_YUY2);
         return ovidrax_encode(encoder, &p, 0, out.data(), capacity, nullptr, &key);
       },
       OVIDRAX_ERROR_NULL_POINTER},
      {"encode: another format", [&] { return encode(in(kYuy2Size, 0, OVIDRAX_UYVY), capacity); },
       OVIDRAX_ERROR_PIXEL_FORMAT},
      {"encode: stride below a row",
       [&] { return encode(in(kYuy2Size, kWidth * 2 - 2, OVIDRAX_YUY2), capacity); },
       OVIDRAX_ERROR_STRIDE},
      {"encode: picture larger than its buffer",
       [&] { return encode(in(kYuy2Size - 1, 0, OVIDRAX_YUY2), capacity); },
       OVIDRAX_ERROR_PICTURE_BUFFER},
      {"encode: a stride whose rows overflow",
       [&] { return encode(in(kYuy2Size, SIZE_MAX / 4, OVIDRAX_YUY2), capacity); },
       OVIDRAX_ERROR_PICTURE_BUFFER},
      {"encode: capacity below the worst case",
       [&] { return encode(in(kYuy2Size, 0, OVIDRAX_YUY2), capacity - 1); },
       OVIDRAX_ERROR_CAPACITY},
      {"decode: no decoder",
       [&] {
         const ovidrax_picture p = to(kYuy2Size, 0, OVIDRAX_YUY2);
         return ovidrax_decode(nullptr, frame.data(), frame.size(), 1, &p, nullptr);
       },
       OVIDRAX_ERROR_NULL_POINTER},
      {"decode: no frame data",
       [&] {
         const ovidrax_picture p = to(kYuy2Size, 0, OVIDRAX_YUY2);
         return ovidrax_decode(decoder, nullptr, frame.size(), 1, &p, nullptr);
       },
       OVIDRAX_ERROR_NULL_POINTER},
      {"decode: no output",
       [&] { return ovidrax_decode(decoder, frame.data(), frame.size(), 1, nullptr, nullptr); },
       OVIDRAX_ERROR_NULL_POINTER},
      {"decode: no such format", [&] { return decode(to(kYuy2Size, 0, 0)); },
       OVIDRAX_ERROR_PIXEL_FORMAT},
      {"decode: stride below a row",
       [&] { return decode(to(kYuy2Size, kWidth * 3 - 1, OVIDRAX_RGB24)); }, OVIDRAX_ERROR_STRIDE},
      {"decode: picture larger than its buffer",
       [&] { return decode(to(kYuy2Size, 0, OVIDRAX_RGB24)); }, OVIDRAX_ERROR_PICTURE_BUFFER},
      {"decode: padded rows larger than the buffer",
       [&] { return decode(to(kYuy2Size, kWidth * 2 + 1, OVIDRAX_YUY2)); },
       OVIDRAX_ERROR_PICTURE_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffers are compared after each call and not once at the end, so a stray write is
    // reported under the case that made it.
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(out, std::vector<std::uint8_t>(capacity + 16, kGuard));
    EXPECT_EQ(picture, std::vector<std::uint8_t>(kYuy2Size + 16, kGuard));
  }
  // The sessions work on after every refusal, and null sessions are fine to give back.
  EXPECT_EQ(encode(in(kYuy2Size, 0, OVIDRAX_YUY2), capacity), OVIDRAX_OK);
  // The size was set by the successful encode just above. This encoder uses default settings,
  // while the stored frame was coded with inter-frame coding on; the bytes still agree because the
  // first frame of a stream is a key frame in both.
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)),
            frame);
  EXPECT_EQ(decode(to(kYuy2Size, 0, OVIDRAX_YUY2)), OVIDRAX_OK);
  ovidrax_encoder_destroy(encoder);
  ovidrax_decoder_destroy(decoder);
  ovidrax_encoder_destroy(nullptr);
  ovidrax_decoder_destroy(nullptr);
}

// A lying stream header (4096x65535, a 537 MB picture) with frames of 900 bytes: each refused
// before it is decoded, as no 900 bytes can hold a whole frame of that size.
TEST(LibraryDecoder, RefusesFramesThatCannotFillTheirPicture) {
  ovidrax_decoder* decoder = nullptr;
  // Creating the decoder must succeed for this size; the refusal is expected later, from the
  // decode call, when the frame length is known.
  ASSERT_EQ(ovidrax_decoder_create(4096, 65535, 0, &decoder), OVIDRAX_OK);
  const std::vector<std::uint8_t> frame(900, 0x11);
  std::vector<std::uint8_t> small(16);
  // The output buffer is checked first: a real one would be 537 MB, so the size is told falsely
  // large and no byte may be written.
  const ovidrax_picture out{small.data(), std::size_t{4096} * 65535 * 2, 0, OVIDRAX_YUY2, 0};
  // Repeated to show that a refusal does not change the answer to the next call.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(ovidrax_decode(decoder, frame.data(), frame.size(), 1, &out, nullptr),
              OVIDRAX_ERROR_FRAME_TOO_SHORT);
  EXPECT_EQ(small, std::vector<std::uint8_t>(16, 0));
  ovidrax_decoder_destroy(decoder);
}

TEST(LibraryCalls, VersionAndErrorTexts) {
  // Preset to -1, so a part that is not filled in makes the text comparison fail.
  int major = -1, minor = -1, patch = -1;
  ovidrax_version(&major, &minor, &patch);
  // Each pointer is optional, so a caller can ask for just the parts it wants.
  ovidrax_version(nullptr, nullptr, nullptr);
  EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
            ovidrax_version_text());
  std::set<std::string> texts;
  // Results run downwards from OVIDRAX_OK at 0 to OVIDRAX_ERROR_NO_PICTURE at -10, which makes 11
  // values. The set drops duplicates, so two results sharing a text would make it smaller. A new
  // error code needs its own text and changes the end of this loop, the count and the first
  // unknown value below.
  for (int r = OVIDRAX_OK; r >= OVIDRAX_ERROR_NO_PICTURE; --r) texts.insert(ovidrax_error_text(r));
  EXPECT_EQ(texts.size(), 11u);  // one text of its own for every result
  EXPECT_EQ(texts.count("unknown error"), 0u);
  EXPECT_STREQ(ovidrax_error_text(-11), "unknown error");
  EXPECT_STREQ(ovidrax_error_text(1), "unknown error");
  // These functions have no error result, so 0 stands for a picture size the library does not
  // take; creating a session of this size fails as well.
  EXPECT_EQ(ovidrax_max_coded_size(65536, 65536), 0u);
  EXPECT_EQ(ovidrax_min_frame_size(65536, 65536), 0u);
}

// The largest frame there is (every code the longest: luma residuals 139, chroma 128) fits the
// capacity the library asks for exactly.
TEST(LibraryEncoder, TheLargestFrameFillsTheStatedCapacity) {
  // Even bytes are luma and rise by 139 a pixel modulo 256: 0, 139, 22, 161. Odd bytes are chroma
  // and change by 128 with each pixel pair: 0 for the first pair, 128 for the second, then 0
  // again. The index runs through the whole packed picture, so the steps carry on across row ends
  // too.
  std::vector<std::uint8_t> worst(kYuy2Size);
  for (std::size_t i = 0; i < worst.size(); ++i)
    worst[i] = static_cast<std::uint8_t>(i % 2 == 0 ? (i / 2) * 139 : (i / 4) * 128);
  ovidrax_encoder* encoder = nullptr;
  ASSERT_EQ(ovidrax_encoder_create(kWidth, kHeight, OVIDRAX_YUY2, nullptr, &encoder), OVIDRAX_OK);
  const std::size_t capacity = ovidrax_max_coded_size(kWidth, kHeight);
  // Exactly the stated capacity with nothing to spare, as the encoder refuses even one byte less.
  std::vector<std::uint8_t> out(capacity);
  const ovidrax_picture in{worst.data(), worst.size(), 0, OVIDRAX_YUY2, 0};
  std::size_t size = 0;
  int key = 0;
  ASSERT_EQ(ovidrax_encode(encoder, &in, 0, out.data(), out.size(), &size, &key), OVIDRAX_OK);
  // Equality is the point: a smaller size would mean the stated capacity is higher than this
  // picture needs, or that the picture no longer gives the longest codes.
  EXPECT_EQ(size, capacity);
  ovidrax_encoder_destroy(encoder);
}

}  // namespace
