// SPDX-License-Identifier: BSD-2-Clause
// Frame encoder and decoder on full-HD YUY2 frames (two photographs, random bytes, a flat picture),
// a frame two pixels wide and one of odd height and a width that is no multiple of 4, beside a
// memcpy of the same frame; the decoder on windows of other sizes; and every CPU level of this
// machine against the scalar level.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codec/code_reader.h"
#include "codec/cpu_level.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "tests/media/test_media.h"

namespace {

// Measures EncodeFrame and DecodeFrame directly, without the driver or colour conversion. The
// first benchmark argument picks the content, 0 for the photograph and anything else for random
// bytes, and both frames are built once and shared. Encoding runs through EncodeInto with a chosen
// destination size; decoding first encodes untimed, then checks the decoded bytes against the
// source after the loop.
constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

const std::vector<std::uint8_t>& NaturalFrame() {
  // Loaded on first use and kept; an empty vector means the media could not be read, which the
  // callers turn into a skipped benchmark.
  static const std::vector<std::uint8_t> frame = CentreYuy2Frame("sunset.jpg", kWidth, kHeight);
  return frame;
}

// Fine grass texture against the sun: long codes on many residuals, the decoder's hard case.
const std::vector<std::uint8_t>& TextureFrame() {
  static const std::vector<std::uint8_t> frame = CentreYuy2Frame("seeding.jpg", kWidth, kHeight);
  return frame;
}

const std::vector<std::uint8_t>& RandomFrame() {
  static const std::vector<std::uint8_t> frame = [] {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 2);
    // The output of mt19937 for a given seed is fixed by the C++ standard, so the same random
    // frame appears on every platform.
    std::mt19937 random(1);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return frame;
}

// A flat grey picture: every residual 0, the shortest codes.
const std::vector<std::uint8_t>& FlatFrame() {
  static const std::vector<std::uint8_t> frame = [] {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i & 1) != 0 ? 128 : 100;
    return bytes;
  }();
  return frame;
}

// The narrowest picture (one pixel pair a row, the left edge of the seeding photograph): a
// frame of 4320 bytes, where what a call costs besides its groups shows.
const std::vector<std::uint8_t>& NarrowFrame() {
  static const std::vector<std::uint8_t> frame = MediaYuy2Frame("seeding.jpg", 0, 0, 2, kHeight);
  return frame;
}

// An odd height and a width of 1918 pixels: the frame ends inside a block of the coder and the
// source's rows are not multiples of 16 bytes.
const std::vector<std::uint8_t>& OddFrame() {
  static const std::vector<std::uint8_t> frame = CentreYuy2Frame("sunset.jpg", 1918, 1079);
  return frame;
}

constexpr const char* kFrameNames[] = {"sunset 1920x1080", "random 1920x1080", "seeding 1920x1080",
                                       "flat 1920x1080",   "seeding 2x1080",   "sunset 1918x1079"};

// 0: sunset, 1: random bytes, 2: seeding (the centre 1920x1080 of each photograph), 3: flat,
// 4: narrow, 5: odd size.
const std::vector<std::uint8_t>& Frame(std::int64_t which) {
  switch (which) {
    case 0:
      return NaturalFrame();
    case 2:
      return TextureFrame();
    case 3:
      return FlatFrame();
    case 4:
      return NarrowFrame();
    case 5:
      return OddFrame();
    default:
      return RandomFrame();
  }
}

void Label(benchmark::State& state, std::int64_t which) {
  state.SetLabel(kFrameNames[which]);
}

// Codes the frame into a destination of capacity bytes (0: the worst case for the frame).
void EncodeInto(benchmark::State& state, std::size_t capacity) {
  const auto& frame = Frame(state.range(0));
  if (frame.empty()) {
    state.SkipWithError("media not readable");
    return;
  }
  const auto n = static_cast<std::uint32_t>(frame.size());
  std::vector<std::uint8_t> compressed(capacity != 0 ? capacity : WorstCaseCodedSize(n));
  std::uint32_t size = 0;
  for (auto _ : state) {
    // The last argument is the room in the destination, not the frame size; a return of 0 is
    // treated as not fitting.
    size = EncodeFrame(frame.data(), compressed.data(), n, compressed.size());
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  if (size == 0) state.SkipWithError("frame did not fit");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  state.counters["compressed"] = size;
  // A failed encode would divide by zero, so 1 stands in. A frame of 4,147,200 bytes coded to
  // 2,073,600 gives a ratio of 2.
  state.counters["ratio"] = static_cast<double>(n) / (size != 0 ? size : 1);
  Label(state, state.range(0));
}

void BM_EncodeFrame(benchmark::State& state) {
  EncodeInto(state, 0);
}

// A destination of 3 bytes a pixel, below the worst case: the coder tests its bounds near the end.
void BM_EncodeFrameHostBuffer(benchmark::State& state) {
  // That is 6,220,800 bytes for a frame of 4,147,200.
  EncodeInto(state, static_cast<std::size_t>(kWidth) * kHeight * 3);
}

// Times DecodeFrame on the coded form of a frame, checks the pictures it gave and returns the
// coded size (0 when the frame could not be read).
std::uint32_t TimeDecodeFrame(benchmark::State& state, const std::vector<std::uint8_t>& frame) {
  if (frame.empty()) {
    state.SkipWithError("media not readable");
    return 0;
  }
  const auto n = static_cast<std::uint32_t>(frame.size());
  std::vector<std::uint8_t> compressed(WorstCaseCodedSize(n));
  const std::uint32_t size = EncodeFrame(frame.data(), compressed.data(), n, compressed.size());
  std::vector<std::uint8_t> decoded(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeFrame(compressed.data(), size, decoded.data(), n));
    benchmark::ClobberMemory();
  }
  if (decoded != frame) state.SkipWithError("decoded frame differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  return size;
}

void BM_DecodeFrame(benchmark::State& state) {
  const std::uint32_t size = TimeDecodeFrame(state, Frame(state.range(0)));
  if (size == 0) return;
  state.counters["compressed"] = size;
  Label(state, state.range(0));
}

// DecodeFrame against the code loop that keeps the running values in it (the decoder before
// they went to a pass of their own), alternating in one run: the best time of each, and
// `ratio`, the in-loop time over DecodeFrame's.
void BM_DecodeFrameVsValuesInLoop(benchmark::State& state) {
  const auto& frame = Frame(state.range(0));
  if (frame.empty()) {
    state.SkipWithError("media not readable");
    return;
  }
  const auto n = static_cast<std::uint32_t>(frame.size());
  std::vector<std::uint8_t> compressed(WorstCaseCodedSize(n));
  const std::uint32_t size = EncodeFrame(frame.data(), compressed.data(), n, compressed.size());
  std::vector<std::uint8_t> decoded(n);
  std::vector<std::uint8_t> in_loop(n);
  double best = 1e9;
  double best_in_loop = 1e9;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(DecodeFrame(compressed.data(), size, decoded.data(), n));
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    std::memcpy(in_loop.data(), compressed.data(), 4);
    const CodeWords words = CodeWordsOf(compressed.data(), size);
    BitReader reader{{}, 0, 0};
    Refill<true>(reader, words);
    DecodeGroupsToEndValuesInLoop(in_loop.data(), 4, n, reader, words);
    benchmark::ClobberMemory();
    best_in_loop =
        std::min(best_in_loop, std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (decoded != frame || in_loop != frame) state.SkipWithError("decoded frame differs");
  state.counters["MBps"] = n / best / 1e6;
  state.counters["in_loop_MBps"] = n / best_in_loop / 1e6;
  state.counters["ratio"] = best_in_loop / best;
  Label(state, state.range(0));
}

// DecodeFrame on other sizes and content: windows of the seeding photograph's centre, tiny and
// odd ones among them (width, height), and with a third argument 1 a flat frame of that size
// (every byte the same: the shortest codes, one step a group).
void BM_DecodeFrameSized(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const bool flat = state.range(2) != 0;
  const std::vector<std::uint8_t> frame =
      flat ? std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 2, 128)
           : CentreYuy2Frame("seeding.jpg", width, height);
  if (TimeDecodeFrame(state, frame) == 0) return;
  state.SetLabel(std::string(flat ? "flat " : "seeding ") + std::to_string(width) + "x" +
                 std::to_string(height));
}

void BM_Memcpy(benchmark::State& state) {
  // Copy speed does not depend on the byte values, so one content is enough.
  const auto& frame = NaturalFrame();
  if (frame.empty()) {
    state.SkipWithError("media not readable");
    return;
  }
  std::vector<std::uint8_t> copy(frame.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frame.size());
}

// Each CPU level this machine has against the scalar level, in one run. The codec chooses its
// level once per process, from OVIDRAX_CPU, so every figure comes from this program run again
// with OVIDRAX_CPU set, on BM_EncodeFrame or BM_DecodeFrame of the frame (public calls, the
// level set as a user sets it); a child at the level and one at scalar alternate, kRounds each.
// Counters: the medians of the level's and the scalar level's MB/s, and `ratio`, the level's
// speed over the scalar level's (below 1: the level is slower).
constexpr int kRounds = 5;

std::string ThisProgram() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The child's bytes per second, 0 when it failed.
double ChildBytesPerSecond(const std::string& program, const char* level, const char* benchmark,
                           std::int64_t which) {
  std::string command = "OVIDRAX_CPU=";
  command.append(level).append(" '").append(program).append("' --benchmark_filter='^");
  command.append(benchmark).append("/").append(std::to_string(which));
  command.append("$' --benchmark_min_time=0.2 --benchmark_format=json 2>/dev/null");
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  if (pclose(pipe) != 0 || output.find("\"error_occurred\"") != std::string::npos) return 0;
  constexpr std::string_view kKey = "\"bytes_per_second\":";
  const std::size_t at = output.find(kKey);
  return at == std::string::npos ? 0 : std::strtod(output.c_str() + at + kKey.size(), nullptr);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void LevelVsScalar(benchmark::State& state, const char* benchmark, std::int64_t which,
                   CpuLevel level) {
  const std::string program = ThisProgram();
  std::vector<double> at_level;
  std::vector<double> at_scalar;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      at_level.push_back(ChildBytesPerSecond(program, CpuLevelName(level), benchmark, which));
      at_scalar.push_back(ChildBytesPerSecond(program, "scalar", benchmark, which));
    }
  }
  const double level_rate = Median(at_level);
  const double scalar_rate = Median(at_scalar);
  if (level_rate <= 0 || scalar_rate <= 0) {
    state.SkipWithError("a child run failed");
    return;
  }
  state.counters["MBps"] = level_rate / 1e6;
  state.counters["scalar_MBps"] = scalar_rate / 1e6;
  state.counters["ratio"] = level_rate / scalar_rate;
  Label(state, which);
}

const bool kLevelsRegistered = [] {
  for (const char* benchmark : {"BM_EncodeFrame", "BM_DecodeFrame"}) {
    for (std::int64_t which = 0; which < static_cast<std::int64_t>(std::size(kFrameNames));
         ++which) {
      for (int i = 1; i < kCpuLevelCount; ++i) {
        const auto level = static_cast<CpuLevel>(i);
        if (level > DetectedCpuLevel()) continue;
        std::string name = "LevelVsScalar/";
        name.append(benchmark + 3).append("/").append(std::to_string(which)).append("/");
        name.append(CpuLevelName(level));
        benchmark::RegisterBenchmark(name.c_str(),
                                     [benchmark, which, level](benchmark::State& state) {
                                       LevelVsScalar(state, benchmark, which, level);
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

BENCHMARK(BM_EncodeFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFrameHostBuffer)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFrameVsValuesInLoop)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFrameSized)
    ->Args({2, 2, 0})
    ->Args({6, 3, 0})
    ->Args({34, 5, 0})
    ->Args({322, 181, 0})
    ->Args({1366, 769, 0})
    ->Args({1920, 1080, 1});
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
