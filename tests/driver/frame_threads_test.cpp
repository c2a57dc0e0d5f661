// SPDX-License-Identifier: BSD-2-Clause
// Frames on the shared thread pool: every thread count gives the bytes of the single-threaded
// path, for every input, output and motion setting; the pool starts at a begin and stops at
// DRV_FREE or the last close; instances on several host threads stay independent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "codec/colour_conversion.h"
#include "codec/frame_encoder.h"
#include "codec/picture_bands.h"
#include "codec/thread_pool.h"
#include "driver/driver_proc.h"
#include "driver/shared_pool.h"
#include "driver_test_support.h"
#include "sequence_host.h"

namespace {

// Large enough to be split over threads; RGB24 rows padded (722 * 3 = 2166 of 2168 bytes), and
// a height that no band count divides evenly.
constexpr std::int32_t kW = 722;
constexpr std::int32_t kH = 406;
constexpr int kFrames = 8;

bool MachineHasThreads() {
  return std::thread::hardware_concurrency() > 1;
}

class FrameThreads : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    StopSharedPool();
    SetHostFlagsForTesting(kHostAcceptsRgb32);
  }
  void TearDown() override {
    StopSharedPool();
    ProfileTest::TearDown();
  }
  static void Settings(const char* threads, bool motion, bool ensure) {
    WriteSetting(kThreads, threads);
    WriteSetting(kMotion, motion ? "1" : "0");
    WriteSetting(kEnsure, ensure ? "1" : "0");
  }
};

std::size_t InputSize(const BITMAPINFOHEADER& in) {
  switch (ClassifyFormat(&in)) {
    case FormatClass::Rgb24:
      return std::size_t{Rgb24Stride(in.biWidth)} * static_cast<std::size_t>(in.biHeight);
    case FormatClass::Rgb32:
      return static_cast<std::size_t>(in.biWidth) * static_cast<std::size_t>(in.biHeight) * 4;
    default:
      return static_cast<std::size_t>(in.biWidth) * static_cast<std::size_t>(in.biHeight) * 2;
  }
}

// Frame t of a clip: moving pictures, frame 3 repeating frame 2 (an all-zero delta), frame 5
// random bytes (the largest coded frame).
// Made once per size: the clips are coded many times over.
const std::vector<std::uint8_t>& ClipPicture(std::size_t bytes, int t) {
  static std::map<std::pair<std::size_t, int>, std::vector<std::uint8_t>> made;
  static std::mutex lock;
  const std::lock_guard guard(lock);
  std::vector<std::uint8_t>& picture = made[{bytes, t}];
  if (picture.empty())
    picture = t == 5 ? RandomBytes(bytes, 55) : MovingPicture(bytes, t == 3 ? 2 : t);
  return picture;
}

struct CodedClip {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<DWORD> flags;
  BITMAPINFOHEADER format{};
  unsigned threads = 0;  // the instance's thread count
};

// The clip coded by a fresh instance under the current settings; frame 6 is asked to be a key
// frame.
CodedClip CompressClip(const BITMAPINFOHEADER& in, int frames = kFrames) {
  CodedClip clip;
  Host host;
  EXPECT_EQ(host.Begin(in), ICERR_OK);
  clip.threads = host.codec.threads;
  clip.format = host.out;
  for (int t = 0; t < frames; ++t) {
    EXPECT_EQ(host.Frame(ClipPicture(InputSize(in), t), t == 6 ? ICCOMPRESS_KEYFRAME : 0),
              ICERR_OK);
    clip.frames.push_back(host.Coded());
    clip.flags.push_back(host.flags);
  }
  return clip;
}

struct PlayedClip {
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<LRESULT> results;
  std::vector<DWORD> sizes;  // the output header's biSizeImage after each frame
};

// The coded frames decompressed by a fresh player into an output of bits bits; each frame's
// compressed data cut to keep bytes when keep is not 0 (a host that reports less than it has).
PlayedClip DecompressClip(const CodedClip& clip, BITMAPINFOHEADER compressed, int bits,
                          std::size_t keep = 0) {
  PlayedClip played;
  Player player;
  EXPECT_EQ(player.Begin(compressed, bits), ICERR_OK);
  for (std::size_t f = 0; f < clip.frames.size(); ++f) {
    std::vector<std::uint8_t> data = clip.frames[f];
    if (keep != 0 && keep < data.size()) data.resize(keep);
    played.results.push_back(player.Frame(data, clip.flags[f] == AVIIF_KEYFRAME));
    played.pictures.push_back(player.picture);
    played.sizes.push_back(player.out.biSizeImage);
  }
  return played;
}

struct InputCase {
  const char* name;
  BITMAPINFOHEADER in;
  std::vector<int> outputs;  // the output bit counts its stream decompresses to
  bool as_yuy2;              // also announced as a 16-bit stream (an RGB24 source)
};

std::vector<InputCase> InputCases() {
  return {
      {"YUY2", Yuy2Header(kW, kH), {16, 24, 32}, false},
      {"UYVY", UyvyHeader(kW, kH), {16, 24, 32}, false},
      {"RGB24", Rgb24Header(kW, kH), {24, 32}, true},
      {"RGB32", Rgb32Header(kW, kH), {32}, false},
  };
}

void ExpectSamePlayback(const PlayedClip& actual, const PlayedClip& expected) {
  ASSERT_EQ(actual.pictures.size(), expected.pictures.size());
  for (std::size_t f = 0; f < actual.pictures.size(); ++f) {
    EXPECT_EQ(actual.results[f], expected.results[f]) << "frame " << f;
    EXPECT_EQ(actual.sizes[f], expected.sizes[f]) << "frame " << f;
    EXPECT_TRUE(actual.pictures[f] == expected.pictures[f]) << "frame " << f;
  }
}

}  // namespace

TEST(FrameThreadCount, FollowsTheSettingWithinTheCap) {
  struct Case {
    int setting;
    unsigned cores;
    unsigned threads;
  };
  const Case cases[] = {
      {0, 8, 8}, {0, 15, 15}, {0, 40, kMaxFrameThreads},  {0, 0, 1}, {-3, 8, 8}, {1, 8, 1},
      {3, 8, 3}, {12, 2, 12}, {100, 8, kMaxFrameThreads},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameThreadCount(c.setting, c.cores), c.threads) << c.setting << " " << c.cores;
  }
}

// The reference is the single-threaded path (threads 1); one per core (0) and an odd count (3)
// must give the same coded frames, key-frame flags and decoded pictures, byte for byte.
TEST_F(FrameThreads, EveryThreadCountGivesTheSingleThreadedBytes) {
  struct Motion {
    bool motion;
    bool ensure;
  };
  const Motion motions[] = {{false, false}, {true, false}, {true, true}};
  for (const InputCase& c : InputCases()) {
    for (const Motion& m : motions) {
      SCOPED_TRACE(testing::Message()
                   << c.name << " motion " << m.motion << " ensure " << m.ensure);
      Settings("1", m.motion, m.ensure);
      const CodedClip serial = CompressClip(c.in);
      ASSERT_EQ(serial.threads, 1u);
      for (const char* threads : {"0", "3"}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        Settings(threads, m.motion, m.ensure);
        const CodedClip parallel = CompressClip(c.in);
        if (MachineHasThreads()) {
          EXPECT_GT(parallel.threads, 1u);
          EXPECT_TRUE(SharedPoolRunning());
        }
        EXPECT_TRUE(parallel.frames == serial.frames);
        EXPECT_EQ(parallel.flags, serial.flags);
      }
      // Decoding is the same for any thread count; one per core against one.
      std::vector<std::pair<BITMAPINFOHEADER, std::vector<int>>> streams = {
          {serial.format, c.outputs}};
      if (c.as_yuy2) {
        streams.push_back({serial.format, {16, 24, 32}});
        streams.back().first.biBitCount = 16;  // an RGB source announced as YUY2
      }
      for (const auto& [stream, outputs] : streams) {
        for (int bits : outputs) {
          SCOPED_TRACE(testing::Message() << "stream " << stream.biBitCount << " to " << bits);
          Settings("1", m.motion, m.ensure);
          const PlayedClip one = DecompressClip(serial, stream, bits);
          Settings("0", m.motion, m.ensure);
          ExpectSamePlayback(DecompressClip(serial, stream, bits), one);
        }
      }
    }
  }
}

// A host that reports less compressed data than the frame holds: the decoder runs out of bits,
// reports damage and delivers the same picture on any number of threads.
TEST_F(FrameThreads, CutDataDecodesAsOnOneThread) {
  Settings("1", true, false);
  const CodedClip clip = CompressClip(Yuy2Header(kW, kH));
  for (std::size_t keep : {std::size_t{4}, std::size_t{1000}, std::size_t{150001}}) {
    SCOPED_TRACE(testing::Message() << "keep " << keep);
    Settings("1", true, false);
    const PlayedClip one = DecompressClip(clip, clip.format, 24, keep);
    EXPECT_EQ(one.results[0], ICERR_ERROR);
    Settings("0", true, false);
    ExpectSamePlayback(DecompressClip(clip, clip.format, 24, keep), one);
  }
}

// The row bands cover every row once and stay inside both pictures: the bytes around them are
// untouched and the picture equals a single call's, for heights that split unevenly and for
// narrow tall pictures.
TEST(PictureBands, EqualTheWholePictureConversions) {
  struct Size {
    std::int32_t width;
    std::int32_t height;
  };
  const Size sizes[] = {{722, 1}, {722, 37}, {722, 406}, {2, 30001}, {30, 2000}};
  constexpr std::size_t kGuard = 64;
  constexpr std::uint8_t kUntouched = 0xA5;
  for (unsigned threads : {2u, 5u}) {
    ThreadPool* pool = CreateThreadPool(threads);
    ASSERT_NE(pool, nullptr);
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " on " << threads);
      const std::size_t yuy2_size = std::size_t(s.width) * s.height * 2;
      const std::size_t rgb24_size = std::size_t{Rgb24Stride(s.width)} * s.height;
      const std::size_t rgb32_size = std::size_t(s.width) * s.height * 4;
      // Each conversion into a guarded buffer, on the pool and in one call.
      const auto check = [&](std::size_t in_size, std::size_t out_size, auto banded, auto whole) {
        const std::vector<std::uint8_t> source = RandomBytes(in_size, 3);
        std::vector<std::uint8_t> on_pool(out_size + 2 * kGuard, kUntouched);
        std::vector<std::uint8_t> alone(out_size + 2 * kGuard, kUntouched);
        banded(source.data(), on_pool.data() + kGuard);
        whole(source.data(), alone.data() + kGuard);
        EXPECT_TRUE(on_pool == alone);
      };
      const std::int32_t w = s.width, h = s.height;
      check(
          rgb24_size, yuy2_size,
          [&](const std::uint8_t* a, std::uint8_t* b) { Rgb24ToYuy2OnPool(pool, a, b, w, h); },
          [&](const std::uint8_t* a, std::uint8_t* b) { Rgb24ToYuy2(a, b, w, h); });
      check(
          rgb32_size, yuy2_size,
          [&](const std::uint8_t* a, std::uint8_t* b) { Rgb32ToYuy2OnPool(pool, a, b, w, h); },
          [&](const std::uint8_t* a, std::uint8_t* b) { Rgb32ToYuy2(a, b, w, h); });
      check(
          yuy2_size, yuy2_size,
          [&](const std::uint8_t* a, std::uint8_t* b) { UyvyToYuy2OnPool(pool, a, b, w, h); },
          [&](const std::uint8_t* a, std::uint8_t* b) { UyvyToYuy2(a, b, yuy2_size); });
      check(
          yuy2_size, rgb24_size,
          [&](const std::uint8_t* a, std::uint8_t* b) {
            EXPECT_EQ(Yuy2ToRgb24OnPool(pool, a, b, w, h), rgb24_size);
          },
          [&](const std::uint8_t* a, std::uint8_t* b) { Yuy2ToRgb24(a, b, w, h); });
      check(
          yuy2_size, rgb32_size,
          [&](const std::uint8_t* a, std::uint8_t* b) {
            EXPECT_EQ(Yuy2ToRgb32OnPool(pool, a, b, w, h), rgb32_size);
          },
          [&](const std::uint8_t* a, std::uint8_t* b) { Yuy2ToRgb32(a, b, w, h); });
    }
    DestroyThreadPool(pool);
  }
}

TEST(PictureBands, CoverEveryRowOnce) {
  ThreadPool* pool = CreateThreadPool(4);
  ASSERT_NE(pool, nullptr);
  for (std::int32_t rows : {1, 2, 3, 17, 1000, 4099}) {
    std::vector<int> seen(static_cast<std::size_t>(rows), 0);
    ForEachRowBand(
        pool, rows, 4096,
        [](void* context, std::int32_t first, std::int32_t count) {
          auto& marks = *static_cast<std::vector<int>*>(context);
          for (std::int32_t r = first; r < first + count; ++r) ++marks[static_cast<std::size_t>(r)];
        },
        &seen);
    EXPECT_EQ(seen, std::vector<int>(static_cast<std::size_t>(rows), 1)) << rows;
  }
  DestroyThreadPool(pool);
}

namespace {

LRESULT Send(DWORD_PTR id, UINT message, LPARAM a = 0, LPARAM b = 0) {
  return DriverProc(id, nullptr, message, a, b);
}

template <typename T>
LPARAM P(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

DWORD_PTR OpenThroughDriverProc() {
  ICOPEN open{};
  open.dwSize = sizeof open;
  open.fccType = ICTYPE_VIDEO;
  open.fccHandler = kFourccOvrx;
  return static_cast<DWORD_PTR>(Send(0, DRV_OPEN, 0, P(&open)));
}

}  // namespace

// The pool starts at the first begin that wants threads (not at open) and stops at the close of
// the last instance or at DRV_FREE; an instance whose pool was stopped goes on on its own thread.
TEST_F(FrameThreads, PoolLivesFromABeginToTheLastCloseOrFree) {
  if (!MachineHasThreads()) GTEST_SKIP() << "one core: no pool is started";
  Settings("0", false, false);
  BITMAPINFOHEADER in = Yuy2Header(kW, kH);
  BITMAPINFOHEADER out{};
  const DWORD_PTR first = OpenThroughDriverProc();
  const DWORD_PTR second = OpenThroughDriverProc();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_FALSE(SharedPoolRunning());
  ASSERT_EQ(Send(first, ICM_COMPRESS_GET_FORMAT, P(&in), P(&out)), ICERR_OK);
  EXPECT_FALSE(SharedPoolRunning());  // negotiation starts nothing
  ASSERT_EQ(Send(first, ICM_COMPRESS_BEGIN, P(&in), P(&out)), ICERR_OK);
  EXPECT_TRUE(SharedPoolRunning());
  ASSERT_EQ(Send(second, ICM_DECOMPRESS_BEGIN, P(&out), P(&in)), ICERR_OK);
  EXPECT_EQ(Send(first, DRV_CLOSE), 1);
  EXPECT_TRUE(SharedPoolRunning());  // the second instance is still open
  EXPECT_EQ(Send(second, DRV_CLOSE), 1);
  EXPECT_FALSE(SharedPoolRunning());

  // DRV_FREE stops it even with an instance open; that instance's frames then run alone.
  const DWORD_PTR third = OpenThroughDriverProc();
  ASSERT_EQ(Send(third, ICM_COMPRESS_BEGIN, P(&in), P(&out)), ICERR_OK);
  EXPECT_TRUE(SharedPoolRunning());
  EXPECT_EQ(Send(0, DRV_FREE), 1);
  EXPECT_FALSE(SharedPoolRunning());
  const std::vector<std::uint8_t> picture = MovingPicture(InputSize(in), 1);
  std::vector<std::uint8_t> coded(out.biSizeImage);
  DWORD flags = 0;
  ICCOMPRESS c{};
  c.lpbiOutput = &out;
  c.lpOutput = coded.data();
  c.lpbiInput = &in;
  c.lpInput = const_cast<std::uint8_t*>(picture.data());
  c.lpdwFlags = &flags;
  ASSERT_EQ(Send(third, ICM_COMPRESS, P(&c), sizeof c), ICERR_OK);
  std::vector<std::uint8_t> expected(coded.size());
  EXPECT_EQ(out.biSizeImage,
            EncodeFrame(picture.data(), expected.data(), static_cast<std::uint32_t>(picture.size()),
                        expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + out.biSizeImage, coded.begin()));
  EXPECT_EQ(Send(third, DRV_CLOSE), 1);

  // With threads 1 no begin starts one.
  Settings("1", false, false);
  const DWORD_PTR fourth = OpenThroughDriverProc();
  out.biSizeImage = static_cast<DWORD>(coded.size());
  ASSERT_EQ(Send(fourth, ICM_COMPRESS_BEGIN, P(&in), P(&out)), ICERR_OK);
  EXPECT_FALSE(SharedPoolRunning());
  EXPECT_EQ(Send(fourth, DRV_CLOSE), 1);
}

// Four instances on four host threads at once, all wanting the one pool: each clip codes and
// decodes to exactly what a lone single-threaded instance gives.
TEST_F(FrameThreads, InstancesOnFourThreadsAtOnce) {
  Settings("1", true, true);
  const BITMAPINFOHEADER in = Rgb24Header(kW, kH);
  const CodedClip expected = CompressClip(in);
  const PlayedClip expected_played = DecompressClip(expected, expected.format, 32);
  Settings("0", true, true);
  constexpr int kHostThreads = 4;
  constexpr int kRounds = 3;
  std::vector<int> wrong(kHostThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kHostThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const CodedClip coded = CompressClip(in);
        const PlayedClip played = DecompressClip(coded, coded.format, 32);
        const bool same = coded.frames == expected.frames && coded.flags == expected.flags &&
                          played.pictures == expected_played.pictures;
        wrong[static_cast<std::size_t>(t)] += same ? 0 : 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kHostThreads, 0));
}
