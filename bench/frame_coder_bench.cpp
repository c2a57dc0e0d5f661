// SPDX-License-Identifier: BSD-2-Clause
// Frame encoder and decoder on a full-HD YUY2 frame, two photographs and random bytes, beside a
// memcpy of the same frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/code_reader.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "tests/media/test_media.h"

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

const std::vector<std::uint8_t>& NaturalFrame() {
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
    std::mt19937 random(1);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return frame;
}

// 0: sunset, 1: random bytes, 2: seeding (the centre 1920x1080 of each photograph).
const std::vector<std::uint8_t>& Frame(std::int64_t which) {
  return which == 0 ? NaturalFrame() : which == 2 ? TextureFrame() : RandomFrame();
}

void Label(benchmark::State& state, std::int64_t which) {
  state.SetLabel(which == 0   ? "sunset 1920x1080"
                 : which == 2 ? "seeding 1920x1080"
                              : "random 1920x1080");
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
    size = EncodeFrame(frame.data(), compressed.data(), n, compressed.size());
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  if (size == 0) state.SkipWithError("frame did not fit");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  state.counters["compressed"] = size;
  state.counters["ratio"] = static_cast<double>(n) / (size != 0 ? size : 1);
  Label(state, state.range(0));
}

void BM_EncodeFrame(benchmark::State& state) {
  EncodeInto(state, 0);
}

// A destination of 3 bytes a pixel, below the worst case: the coder tests its bounds near the end.
void BM_EncodeFrameHostBuffer(benchmark::State& state) {
  EncodeInto(state, static_cast<std::size_t>(kWidth) * kHeight * 3);
}

void BM_DecodeFrame(benchmark::State& state) {
  const auto& frame = Frame(state.range(0));
  if (frame.empty()) {
    state.SkipWithError("media not readable");
    return;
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
  if (frame.empty()) {
    state.SkipWithError("media not readable");
    return;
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
  state.SetLabel(std::string(flat ? "flat " : "seeding ") + std::to_string(width) + "x" +
                 std::to_string(height));
}

void BM_Memcpy(benchmark::State& state) {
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

BENCHMARK(BM_EncodeFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFrameHostBuffer)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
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
