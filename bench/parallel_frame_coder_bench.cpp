// SPDX-License-Identifier: BSD-2-Clause
// The parallel frame coder on 1080p and 2160p YUY2 frames (a photograph crop, random bytes,
// and the delta frame of a pan: two photograph crops 4 pixels apart across and 1 down) for 1, 2, 4,
// 8 threads and every core, beside the serial EncodeFrame and DecodeFrame in the same run. The
// machine is shared: the speedup counter is the best serial time over the best time of this one
// (best_ms), the best of many runs being the least disturbed; cpu_ratio is the processor time of
// all threads over the serial time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "codec/delta_frame.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "codec/parallel_frame_coder.h"
#include "codec/thread_pool.h"
#include "tests/media/test_media.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Size {
  std::int32_t width;
  std::int32_t height;
  const char* name;
};
// The small sizes show where the serial coder is as fast (the parallel coder's threshold).
constexpr Size kSizes[] = {
    {1920, 1080, "1080p"}, {3840, 2160, "2160p"}, {160, 120, "160x120"}, {320, 240, "320x240"}};

// range(0): size, range(1): 0 photograph, 1 random bytes, 2 the delta frame of a pan (longer
// codes than the photograph's, about 4 bits a residual).
const Bytes& Frame(std::int64_t size, std::int64_t content) {
  static std::map<std::pair<std::int64_t, std::int64_t>, Bytes> frames;
  Bytes& frame = frames[{size, content}];
  if (frame.empty()) {
    const Size& s = kSizes[size];
    if (content == 0) {
      frame = CentreYuy2Frame("sunset.jpg", s.width, s.height);
    } else if (content == 2) {
      const Picture& picture = MediaPicture("sunset.jpg");
      const std::int32_t x = (picture.width - s.width) / 2 / 2 * 2;
      const std::int32_t y = (picture.height - s.height) / 2;
      const Bytes previous = MediaYuy2Frame("sunset.jpg", x, y, s.width, s.height);
      frame = MediaYuy2Frame("sunset.jpg", x + 4, y + 1, s.width, s.height);
      if (previous.empty() || frame.empty()) {
        frame.clear();
      } else {
        DeltaFrame(frame.data(), previous.data(), frame.data(), frame.size());
      }
    } else {
      frame.resize(static_cast<std::size_t>(s.width) * s.height * 2);
      std::mt19937 random(1);
      for (auto& b : frame) b = static_cast<std::uint8_t>(random());
    }
  }
  return frame;
}

const Bytes& Compressed(std::int64_t size, std::int64_t content) {
  static std::map<std::pair<std::int64_t, std::int64_t>, Bytes> streams;
  Bytes& stream = streams[{size, content}];
  if (stream.empty()) {
    const Bytes& frame = Frame(size, content);
    stream.resize(WorstCaseCodedSize(frame.size()));
    stream.resize(EncodeFrame(frame.data(), stream.data(), static_cast<std::uint32_t>(frame.size()),
                              stream.size()));
  }
  return stream;
}

// Seconds per frame of the serial coder, measured once per frame and direction.
double SerialSeconds(bool encode, std::int64_t size, std::int64_t content) {
  static std::map<std::tuple<bool, std::int64_t, std::int64_t>, double> seconds;
  double& s = seconds[{encode, size, content}];
  if (s == 0) {
    const Bytes& frame = Frame(size, content);
    const Bytes& stream = Compressed(size, content);
    Bytes out(encode ? WorstCaseCodedSize(frame.size()) : frame.size());
    const auto n = static_cast<std::uint32_t>(frame.size());
    double best = 1e9;
    for (int round = 0; round < 30; ++round) {
      const auto begin = std::chrono::steady_clock::now();
      if (encode) {
        benchmark::DoNotOptimize(EncodeFrame(frame.data(), out.data(), n, out.size()));
      } else {
        benchmark::DoNotOptimize(DecodeFrame(stream.data(), stream.size(), out.data(), n));
      }
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    s = best;
  }
  return s;
}

double Elapsed(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

constexpr const char* kContents[] = {" photograph", " random", " pan delta"};

void Label(benchmark::State& state, unsigned threads) {
  state.SetLabel(std::string(kSizes[state.range(0)].name) + kContents[state.range(1)] +
                 ", threads " + std::to_string(threads));
}

unsigned Threads(std::int64_t arg) {
  return arg != 0 ? static_cast<unsigned>(arg) : std::max(1u, std::thread::hardware_concurrency());
}

// range(2): threads, 0 for every core.
void BM_EncodeFrameParallel(benchmark::State& state) {
  const Bytes& frame = Frame(state.range(0), state.range(1));
  if (frame.empty()) return state.SkipWithError("media not readable");
  const unsigned threads = Threads(state.range(2));
  const auto n = static_cast<std::uint32_t>(frame.size());
  ThreadPool* pool = CreateThreadPool(threads);
  FrameCoderScratch* scratch = CreateFrameCoderScratch(n, threads);
  Bytes out(WorstCaseCodedSize(n));
  std::uint32_t size = 0;
  double seconds = 1e9;
  const std::clock_t cpu_begin = std::clock();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    size = EncodeFrameParallel(frame.data(), out.data(), n, out.size(), pool, scratch);
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
    seconds = std::min(seconds, Elapsed(begin));
  }
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_begin) / CLOCKS_PER_SEC /
                             static_cast<double>(state.iterations());
  const Bytes& reference = Compressed(state.range(0), state.range(1));
  if (size != reference.size() || !std::equal(reference.begin(), reference.end(), out.begin())) {
    state.SkipWithError("coded bytes differ from EncodeFrame");
  }
  DestroyFrameCoderScratch(scratch);
  DestroyThreadPool(pool);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  state.counters["serial_ms"] = SerialSeconds(true, state.range(0), state.range(1)) * 1e3;
  state.counters["best_ms"] = seconds * 1e3;
  state.counters["best_MBps"] = n / seconds / 1e6;
  state.counters["speedup"] = SerialSeconds(true, state.range(0), state.range(1)) / seconds;
  // Processor time of all threads per frame (waiting workers' spins included) over the serial
  // time: the work the split costs, which a busy machine does not hide.
  state.counters["cpu_ratio"] = cpu_seconds / SerialSeconds(true, state.range(0), state.range(1));
  Label(state, threads);
}

void BM_DecodeFrameParallel(benchmark::State& state) {
  const Bytes& frame = Frame(state.range(0), state.range(1));
  if (frame.empty()) return state.SkipWithError("media not readable");
  const unsigned threads = Threads(state.range(2));
  const auto n = static_cast<std::uint32_t>(frame.size());
  const Bytes& stream = Compressed(state.range(0), state.range(1));
  ThreadPool* pool = CreateThreadPool(threads);
  FrameCoderScratch* scratch = CreateFrameCoderScratch(n, threads);
  Bytes out(n);
  double seconds = 1e9;
  const std::clock_t cpu_begin = std::clock();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        DecodeFrameParallel(stream.data(), stream.size(), out.data(), n, pool, scratch));
    benchmark::ClobberMemory();
    seconds = std::min(seconds, Elapsed(begin));
  }
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_begin) / CLOCKS_PER_SEC /
                             static_cast<double>(state.iterations());
  if (out != frame) state.SkipWithError("decoded bytes differ");
  state.counters["serial_bytes"] = static_cast<double>(LastParallelDecode(scratch).serial_bytes);
  state.counters["run_on"] = static_cast<double>(LastParallelDecode(scratch).run_on_residuals);
  DestroyFrameCoderScratch(scratch);
  DestroyThreadPool(pool);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  state.counters["serial_ms"] = SerialSeconds(false, state.range(0), state.range(1)) * 1e3;
  state.counters["best_ms"] = seconds * 1e3;
  state.counters["best_MBps"] = n / seconds / 1e6;
  state.counters["speedup"] = SerialSeconds(false, state.range(0), state.range(1)) / seconds;
  // Processor time of all threads per frame (waiting workers' spins included) over the serial
  // time: the work the split costs, which a busy machine does not hide.
  state.counters["cpu_ratio"] = cpu_seconds / SerialSeconds(false, state.range(0), state.range(1));
  Label(state, threads);
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : {0, 1}) {
    for (std::int64_t content : {0, 1, 2}) {
      for (std::int64_t threads : {1, 2, 4, 8, 0}) b->Args({size, content, threads});
    }
  }
}

void SmallArguments(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : {2, 3}) b->Args({size, 0, 4});
}

BENCHMARK(BM_EncodeFrameParallel)->Apply(SmallArguments)->UseRealTime();
BENCHMARK(BM_DecodeFrameParallel)->Apply(SmallArguments)->UseRealTime();
BENCHMARK(BM_EncodeFrameParallel)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFrameParallel)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
