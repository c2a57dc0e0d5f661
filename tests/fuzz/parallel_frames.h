// SPDX-License-Identifier: BSD-2-Clause
// What the two parallel coder targets share: the pools and scratch they keep for the whole run
// (made at the first input: one pool each of 2, 3 and 4 threads, one scratch each, used for every
// frame size after), and pictures of any size spun out of a few bytes of input.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/parallel_frame_coder.h"
#include "codec/thread_pool.h"

// The parallel coder works on frames from 64 KiB up; these go up to 512 KiB.
constexpr std::uint32_t kParallelFrameMin = 1u << 16;
constexpr std::uint32_t kParallelFrameMax = 1u << 19;

struct ParallelCoder {
  ThreadPool* pool;
  FrameCoderScratch* scratch;
};

// threads 2, 3 or 4 (others are taken modulo).
inline ParallelCoder ParallelCoderFor(unsigned threads) {
  static ParallelCoder coders[3] = {};
  ParallelCoder& coder = coders[threads % 3];
  if (coder.pool == nullptr) {
    const unsigned count = 2 + threads % 3;
    coder.pool = CreateThreadPool(count);
    coder.scratch = CreateFrameCoderScratch(kParallelFrameMax, count);
  }
  return coder;
}

// A frame size from 64 KiB to below max (at most kParallelFrameMax), a multiple of 4.
inline std::uint32_t ParallelFrameSize(std::uint16_t pick, std::uint32_t max = kParallelFrameMax) {
  return kParallelFrameMin + (std::uint32_t{pick} * 4) % (max - kParallelFrameMin);
}

// n bytes: the pattern's bytes over and over, each round shifted by the round's number times
// step, so that a short pattern gives both flat runs (step 0) and every kind of difference.
inline void SpinPicture(std::string_view pattern, std::uint8_t step, std::vector<std::uint8_t>* out,
                        std::uint32_t n) {
  out->resize(n);
  if (pattern.empty()) pattern = std::string_view("\x80", 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t round = i / static_cast<std::uint32_t>(pattern.size());
    (*out)[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(pattern[i % pattern.size()]) +
                                          round * step);
  }
}
