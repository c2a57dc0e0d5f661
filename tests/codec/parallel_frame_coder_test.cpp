// SPDX-License-Identifier: BSD-2-Clause
// The parallel frame coder against the serial one, byte for byte and answer for answer, on every
// thread count; the thread pool's dispatch.
#include "codec/parallel_frame_coder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "codec/code_tables.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "codec/thread_pool.h"
#include "tests/codec/test_frames.h"
#include "tests/media/test_media.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A pool and scratch for every thread count 1..8, made once and released at exit.
struct Coder {
  ThreadPool* pool;
  FrameCoderScratch* scratch;
};

constexpr std::uint32_t kMaxN = 1u << 21;

struct Coders8 {
  std::vector<Coder> coders;
  Coders8() {
    for (unsigned threads = 1; threads <= 8; ++threads) {
      coders.push_back({CreateThreadPool(threads), CreateFrameCoderScratch(kMaxN, threads)});
    }
  }
  ~Coders8() {
    for (const Coder& coder : coders) {
      DestroyFrameCoderScratch(coder.scratch);
      DestroyThreadPool(coder.pool);
    }
  }
};

const std::vector<Coder>& Coders() {
  static const Coders8 made;
  return made.coders;
}

struct Frame {
  const char* name;
  Bytes bytes;
};

// Natural pictures, smooth and noisy content, the longest codes and the shortest ones.
const std::vector<Frame>& Frames() {
  static const std::vector<Frame> frames = {
      {"sunset 640x360", CentreYuy2Frame("sunset.jpg", 640, 360)},
      {"seeding 512x384", MediaYuy2Frame("seeding.jpg", 2000, 1000, 512, 384)},
      {"gradient 400x300", Gradient(400, 300)},
      {"random bytes", RandomBytes(1u << 20, 5)},
      {"longest codes", LongestCodes(300000)},
      {"noise and flat runs", NoiseAndFlatRuns(1u << 20, 3)},
      {"one large residual in 16", SmallAndLargeResiduals(600000, 2, 1)},
      {"flat picture", Bytes(1u << 19, 128)},
      {"still scene delta", Bytes(1u << 19, 0)},
  };
  return frames;
}

Bytes EncodeSerial(const Bytes& frame) {
  Bytes compressed(WorstCaseCodedSize(frame.size()));
  compressed.resize(EncodeFrame(frame.data(), compressed.data(),
                                static_cast<std::uint32_t>(frame.size()), compressed.size()));
  return compressed;
}

// Decodes from an exactly sized heap copy, so the sanitizers see any read past the data.
struct Decoded {
  Bytes bytes;
  DecodeStatus status;
  bool operator==(const Decoded&) const = default;
};

Decoded Decode(const Bytes& compressed, std::uint32_t n, const Coder* coder) {
  auto data = std::make_unique<std::uint8_t[]>(compressed.size() + 1);
  std::copy(compressed.begin(), compressed.end(), data.get());
  Decoded decoded{Bytes(n), DecodeStatus::kBadLength};
  decoded.status = coder == nullptr
                       ? DecodeFrame(data.get(), compressed.size(), decoded.bytes.data(), n)
                       : DecodeFrameParallel(data.get(), compressed.size(), decoded.bytes.data(), n,
                                             coder->pool, coder->scratch);
  return decoded;
}

TEST(ParallelFrameCoder, PoolsAndScratchStart) {
  for (const Coder& coder : Coders()) {
    ASSERT_NE(coder.pool, nullptr);
    ASSERT_NE(coder.scratch, nullptr);
  }
  EXPECT_EQ(ThreadPoolSize(Coders()[6].pool), 7u);
  EXPECT_EQ(ThreadPoolSize(nullptr), 1u);
}

TEST(ParallelFrameCoder, EncodesTheSerialBytesOnEveryThreadCount) {
  for (const Frame& frame : Frames()) {
    ASSERT_FALSE(frame.bytes.empty()) << frame.name;
    const Bytes reference = EncodeSerial(frame.bytes);
    const auto n = static_cast<std::uint32_t>(frame.bytes.size());
    for (unsigned t = 0; t < Coders().size(); ++t) {
      SCOPED_TRACE(testing::Message() << frame.name << ", threads " << t + 1);
      const Coder& coder = Coders()[t];
      // The worst case, the exact size, and one word too few (nothing fits: 0).
      for (const std::uint64_t capacity : {WorstCaseCodedSize(n), std::uint64_t{reference.size()},
                                           std::uint64_t{reference.size() - 1}}) {
        Bytes out(capacity + 16, 0xA5);
        const std::uint32_t size = EncodeFrameParallel(frame.bytes.data(), out.data(), n, capacity,
                                                       coder.pool, coder.scratch);
        if (capacity < reference.size()) {
          EXPECT_EQ(size, 0u);
          continue;
        }
        ASSERT_EQ(size, reference.size());
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.begin()));
        EXPECT_EQ(out[size], 0xA5) << "written past the coded size";
      }
    }
  }
}

// The driver tells a frame with data left over after its codes by the code bits the decode
// took: the parallel decode counts them as the serial one does.
TEST(ParallelFrameCoder, CountsTheCodeBitsTheSerialDecodeCounts) {
  for (const Frame& frame : Frames()) {
    const Bytes exact = EncodeSerial(frame.bytes);
    Bytes appended = exact;
    appended.insert(appended.end(), 8, 0);
    const auto n = static_cast<std::uint32_t>(frame.bytes.size());
    for (const Bytes* compressed : {&exact, static_cast<const Bytes*>(&appended)}) {
      Bytes out(n);
      std::uint64_t serial_bits = 0;
      ASSERT_EQ(DecodeFrame(compressed->data(), compressed->size(), out.data(), n, &serial_bits),
                DecodeStatus::kComplete);
      EXPECT_EQ(CodesEndWithData(compressed->data(), compressed->size(), serial_bits),
                compressed == &exact);
      for (unsigned t = 0; t < Coders().size(); ++t) {
        SCOPED_TRACE(testing::Message() << frame.name << ", threads " << t + 1);
        std::uint64_t bits = 0;
        EXPECT_EQ(DecodeFrameParallel(compressed->data(), compressed->size(), out.data(), n,
                                      Coders()[t].pool, Coders()[t].scratch, &bits),
                  DecodeStatus::kComplete);
        EXPECT_EQ(bits, serial_bits);
      }
    }
  }
}

TEST(ParallelFrameCoder, DecodesTheSerialBytesOnEveryThreadCount) {
  for (const Frame& frame : Frames()) {
    const Bytes compressed = EncodeSerial(frame.bytes);
    const auto n = static_cast<std::uint32_t>(frame.bytes.size());
    for (unsigned t = 0; t < Coders().size(); ++t) {
      SCOPED_TRACE(testing::Message() << frame.name << ", threads " << t + 1);
      const Decoded decoded = Decode(compressed, n, &Coders()[t]);
      EXPECT_EQ(decoded.status, DecodeStatus::kComplete);
      EXPECT_TRUE(decoded.bytes == frame.bytes);
    }
  }
  // Natural content resynchronises: the chunks after the first are met, none is decoded on.
  const Bytes natural = EncodeSerial(Frames()[0].bytes);
  Decode(natural, static_cast<std::uint32_t>(Frames()[0].bytes.size()), &Coders()[3]);
  const ParallelDecodeReport& report = LastParallelDecode(Coders()[3].scratch);
  EXPECT_EQ(report.chunks, 32u);
  EXPECT_EQ(report.resynchronised, 31u);
  EXPECT_EQ(report.decoded_again, 0u);
  EXPECT_EQ(report.serial_bytes, 0u);
}

// Streams cut at many points: the same bytes (missing bits as zeros) and the same answer.
TEST(ParallelFrameCoder, TruncatedStreamsDecodeAsSerially) {
  const Frame& frame = Frames()[1];
  const Bytes compressed = EncodeSerial(frame.bytes);
  const auto n = static_cast<std::uint32_t>(frame.bytes.size());
  std::mt19937 random(7);
  std::vector<std::size_t> cuts = {4, 5, 7, 8, 100, compressed.size() - 1, compressed.size() - 4};
  for (int i = 0; i < 40; ++i) cuts.push_back(4 + random() % (compressed.size() - 4));
  for (const std::size_t cut : cuts) {
    const Bytes truncated(compressed.begin(),
                          compressed.begin() + static_cast<std::ptrdiff_t>(cut));
    const Decoded reference = Decode(truncated, n, nullptr);
    for (const unsigned threads : {2u, 5u, 8u}) {
      SCOPED_TRACE(testing::Message() << "cut at " << cut << ", threads " << threads);
      EXPECT_TRUE(Decode(truncated, n, &Coders()[threads - 1]) == reference);
    }
  }
}

// Any bytes are a code stream: random data of many sizes, for frames shorter and longer than
// its codes, decodes as it does serially.
TEST(ParallelFrameCoder, RandomDataDecodesAsSerially) {
  const std::uint32_t sizes[] = {1u << 17, 600000, 1u << 21};
  unsigned seed = 11;
  for (const std::uint32_t n : sizes) {
    for (const std::size_t length :
         {std::size_t{1000}, std::size_t{n / 3 + 1}, std::size_t{n}, std::size_t{3 * n + 2}}) {
      const Bytes data = RandomBytes(length, seed++);
      const Decoded reference = Decode(data, n, nullptr);
      for (const unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message()
                     << "n " << n << ", " << length << " bytes, threads " << threads);
        EXPECT_TRUE(Decode(data, n, &Coders()[threads - 1]) == reference);
      }
    }
  }
}

// A luma code of 3 bits, then 2-bit codes: the true codes stand on odd bits for ever, the
// chunks begin on even ones and never meet them. Every chunk after the first is decoded again.
TEST(ParallelFrameCoder, StreamThatNeverResynchronisesFallsBackExactly) {
  constexpr std::uint32_t n = 1u << 20;
  Bytes stream(4 + (3 + 2 * (n - 5) + 31) / 32 * 4, 0xFF);
  stream[0] = 10, stream[1] = 20, stream[2] = 30, stream[3] = 40;
  // The first code word, little-endian: 101 and then ones.
  stream[7] = 0xBF;
  const Decoded reference = Decode(stream, n, nullptr);
  ASSERT_EQ(reference.status, DecodeStatus::kComplete);
  for (const unsigned threads : {2u, 4u, 8u}) {
    SCOPED_TRACE(threads);
    EXPECT_TRUE(Decode(stream, n, &Coders()[threads - 1]) == reference);
    const ParallelDecodeReport& report = LastParallelDecode(Coders()[threads - 1].scratch);
    EXPECT_EQ(report.chunks, 8 * threads);
    EXPECT_EQ(report.resynchronised, 0u);
    EXPECT_EQ(report.decoded_again, report.chunks - 1);
  }
}

// A frame with a run of equal pixels across several chunks, its codes on odd bits: the chunks
// that begin inside the run stay off the true codes until it ends. They are decoded again; the
// first chunk after the run is met.
TEST(ParallelFrameCoder, ChunksNotMetAreDecodedAgainUpToTheNextOneMet) {
  constexpr std::size_t n = 1u << 20;
  constexpr std::size_t run_begin = n / 3, run_end = n / 3 + n / 4;
  Bytes frame = SmallAndLargeResiduals(n, 9, 1);
  const auto bits_before = [&] {
    std::uint64_t bits = 0;
    for (std::size_t i = 4; i < run_begin; ++i) {
      bits += (i % 2 == 0) ? LumaTable.length[static_cast<std::uint8_t>(frame[i] - frame[i - 2])]
                           : ChromaTable.length[static_cast<std::uint8_t>(frame[i] - frame[i - 4])];
    }
    return bits;
  };
  while (bits_before() % 2 == 0) ++frame[run_begin - 2];
  for (std::size_t i = run_begin; i < run_end; ++i) frame[i] = frame[i - (i % 2 == 0 ? 2 : 4)];
  const Bytes compressed = EncodeSerial(frame);
  for (const unsigned threads : {2u, 4u, 8u}) {
    SCOPED_TRACE(threads);
    const Decoded decoded = Decode(compressed, n, &Coders()[threads - 1]);
    EXPECT_EQ(decoded.status, DecodeStatus::kComplete);
    EXPECT_TRUE(decoded.bytes == frame);
    const ParallelDecodeReport& report = LastParallelDecode(Coders()[threads - 1].scratch);
    EXPECT_GT(report.decoded_again, 0u);
    EXPECT_EQ(report.resynchronised + report.decoded_again, report.chunks - 1);
    EXPECT_EQ(report.serial_bytes, 0u);
  }
}

// Small frames, frames above the scratch's size, bad lengths and no pool: the serial answers.
TEST(ParallelFrameCoder, OutsideItsRangeItIsTheSerialCoder) {
  const Coder& coder = Coders()[3];
  const Bytes big = RandomBytes(kMaxN + 4, 3);
  for (const std::uint32_t n : {8u, 4096u, kMaxN + 4}) {
    SCOPED_TRACE(n);
    const Bytes frame(big.begin(), big.begin() + n);
    const Bytes reference = EncodeSerial(frame);
    Bytes out(WorstCaseCodedSize(n));
    EXPECT_EQ(
        EncodeFrameParallel(frame.data(), out.data(), n, out.size(), coder.pool, coder.scratch),
        reference.size());
    out.resize(reference.size());
    EXPECT_EQ(out, reference);
    EXPECT_TRUE(Decode(reference, n, &coder) == Decode(reference, n, nullptr));
  }
  const Bytes frame = RandomBytes(1u << 18, 4);
  Bytes out(WorstCaseCodedSize(frame.size()));
  EXPECT_EQ(EncodeFrameParallel(frame.data(), out.data(), 6, out.size(), coder.pool, coder.scratch),
            0u);
  EXPECT_EQ(EncodeFrameParallel(frame.data(), out.data(), 1u << 18, 7, coder.pool, coder.scratch),
            0u);
  const Bytes compressed = EncodeSerial(frame);
  Bytes decoded(frame.size());
  EXPECT_EQ(DecodeFrameParallel(compressed.data(), 3, decoded.data(), 1u << 18, coder.pool,
                                coder.scratch),
            DecodeStatus::kBadLength);
  EXPECT_EQ(DecodeFrameParallel(compressed.data(), compressed.size(), decoded.data(), 1u << 18,
                                nullptr, nullptr),
            DecodeStatus::kComplete);
  EXPECT_EQ(decoded, frame);
}

struct Counts {
  std::vector<std::atomic<unsigned>> calls;
  unsigned threads = 0;
  std::atomic<unsigned> bad_threads{0};  // calls told a thread outside the pool
};

TEST(ThreadPool, RunsEveryIndexOnceOnEveryPoolSize) {
  for (ThreadPool* pool :
       {static_cast<ThreadPool*>(nullptr), Coders()[1].pool, Coders()[4].pool, Coders()[7].pool}) {
    for (const unsigned count : {0u, 1u, 2u, 7u, 64u, 1000u}) {
      SCOPED_TRACE(testing::Message() << "threads " << ThreadPoolSize(pool) << ", count " << count);
      // Dispatched twice: nothing of one job is left for the next.
      for (int round = 0; round < 2; ++round) {
        Counts counts{std::vector<std::atomic<unsigned>>(count)};
        RunOnPool(
            pool, count,
            [](void* context, unsigned i) {
              static_cast<Counts*>(context)->calls[i].fetch_add(1, std::memory_order_relaxed);
            },
            &counts);
        for (unsigned i = 0; i < count; ++i) ASSERT_EQ(counts.calls[i].load(), 1u) << i;
        Counts told{std::vector<std::atomic<unsigned>>(count), ThreadPoolSize(pool)};
        RunOnPoolThreads(
            pool, count,
            [](void* context, unsigned i, unsigned thread) {
              auto& state = *static_cast<Counts*>(context);
              state.calls[i].fetch_add(1, std::memory_order_relaxed);
              if (thread >= state.threads) state.bad_threads.fetch_add(1);
            },
            &told);
        for (unsigned i = 0; i < count; ++i) ASSERT_EQ(told.calls[i].load(), 1u) << i;
        EXPECT_EQ(told.bad_threads.load(), 0u);
      }
    }
  }
}

TEST(ThreadPool, StartsAndStopsWithoutWork) {
  for (const unsigned threads : {1u, 2u, 16u}) {
    ThreadPool* pool = CreateThreadPool(threads);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(ThreadPoolSize(pool), threads);
    DestroyThreadPool(pool);
  }
  DestroyThreadPool(nullptr);
}

}  // namespace
