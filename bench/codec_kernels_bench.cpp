// SPDX-License-Identifier: BSD-2-Clause
// Throughput of every codec kernel at every CPU level this machine has, on 1920x1080 and
// 3840x2160 pictures, beside a memcpy of the same bytes in the same run. Bytes per second count
// the larger side of a conversion (the RGB picture) and the picture for the byte loops; the
// memcpy entries copy exactly that many bytes ("memcpy/rgb24/1920x1080" is the limit of both
// RGB24 conversions at that size).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/codec_kernels.h"
#include "codec/colour_conversion.h"
#include "synthetic_picture.h"

namespace {

// Passed and captured by value throughout, so a registered benchmark holds its own copy after the
// loop over kSizes has ended.
struct Size {
  std::int32_t width;
  std::int32_t height;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// kernel/level/WxH (GCC 12 warns falsely on chains of string +).
std::string Name(const char* kernel, const char* level, Size size) {
  // The second part is not always a CPU level: the memcpy entries put the pixel format there,
  // giving "memcpy/yuy2/3840x2160".
  std::string name(kernel);
  name.append("/").append(level).append("/").append(std::to_string(size.width));
  name.append("x").append(std::to_string(size.height));
  return name;
}

using ovidrax::bench::SyntheticPicture;

// Goes through Rgb24Stride rather than width * 3, so the memcpy entry counts the same bytes as
// ToYuy2 and FromYuy2, which size their RGB24 buffers from that stride.
std::size_t Rgb24Bytes(Size s) {
  return static_cast<std::size_t>(Rgb24Stride(s.width)) * static_cast<std::size_t>(s.height);
}
std::size_t Rgb32Bytes(Size s) {
  return static_cast<std::size_t>(s.width) * 4 * static_cast<std::size_t>(s.height);
}
// Two bytes a pixel: 1920x1080 gives 1920 * 2 * 1080 = 4,147,200 bytes, half of the RGB32 picture.
// The UYVY input of Swap has the same size.
std::size_t Yuy2Bytes(Size s) {
  return static_cast<std::size_t>(s.width) * 2 * static_cast<std::size_t>(s.height);
}

using RowKernel = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);

// A whole picture through a row kernel, as the conversions run it (row order aside).
void RunRows(RowKernel row, const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out,
             std::size_t out_stride, Size s) {
  for (std::int32_t i = 0; i < s.height; ++i) {
    // The strides are in bytes, but the kernel's last argument is the width in pixels.
    row(in + static_cast<std::size_t>(i) * in_stride,
        out + static_cast<std::size_t>(i) * out_stride, s.width);
  }
}

// Call it after the timing loop, when iterations() holds the final count. The total is the bytes
// of one iteration times that count: 100 iterations of 8,294,400 bytes report 829,440,000.
void Finish(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// pixel is the bytes per RGB pixel and only selects the stride; it must match the kernel in row,
// or the rows are spaced wrongly. Any value but 3 is treated as 4.
void ToYuy2(benchmark::State& state, RowKernel row, std::size_t pixel, Size s) {
  const std::size_t stride =
      pixel == 3 ? Rgb24Stride(s.width) : static_cast<std::size_t>(s.width) * 4;
  // Both buffers are made before the loop, so neither filling nor allocating them is timed.
  const auto rgb = SyntheticPicture(stride * static_cast<std::size_t>(s.height), stride);
  std::vector<std::uint8_t> yuy2(Yuy2Bytes(s));
  for (auto _ : state) {
    RunRows(row, rgb.data(), stride, yuy2.data(), static_cast<std::size_t>(s.width) * 2, s);
    // Nothing reads the output, so the pointer is made to escape and memory is marked as observed;
    // otherwise the compiler could drop the writes being measured.
    benchmark::DoNotOptimize(yuy2.data());
    benchmark::ClobberMemory();
  }
  Finish(state, rgb.size());
}

void FromYuy2(benchmark::State& state, RowKernel row, std::size_t pixel, Size s) {
  const std::size_t stride =
      pixel == 3 ? Rgb24Stride(s.width) : static_cast<std::size_t>(s.width) * 4;
  const auto yuy2 = SyntheticPicture(Yuy2Bytes(s), static_cast<std::size_t>(s.width) * 2);
  std::vector<std::uint8_t> rgb(stride * static_cast<std::size_t>(s.height));
  for (auto _ : state) {
    RunRows(row, yuy2.data(), static_cast<std::size_t>(s.width) * 2, rgb.data(), stride, s);
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
  // Here the RGB picture is the output, yet it is still the side counted, which keeps the rate
  // comparable with ToYuy2 and the memcpy of the same format.
  Finish(state, rgb.size());
}

void Swap(benchmark::State& state, const CodecKernels& k, Size s) {
  const auto uyvy = SyntheticPicture(Yuy2Bytes(s), static_cast<std::size_t>(s.width) * 2);
  std::vector<std::uint8_t> yuy2(uyvy.size());
  for (auto _ : state) {
    // One call covers the whole picture, with a length in bytes instead of rows and a width.
    k.swap_byte_pairs(uyvy.data(), yuy2.data(), uyvy.size());
    benchmark::DoNotOptimize(yuy2.data());
    benchmark::ClobberMemory();
  }
  Finish(state, uyvy.size());
}

using ByteKernel = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t);

// Times both delta_frame and undo_delta_frame, which share a signature. When undoing, current
// stands in for the coded delta; the output is not checked, so it need not come from a real one.
void Delta(benchmark::State& state, ByteKernel kernel, Size s) {
  const std::size_t n = Yuy2Bytes(s);
  const auto current = SyntheticPicture(n, static_cast<std::size_t>(s.width) * 2);
  // The second argument is 6 larger than the one for current: 3846 against 3840 at a width of
  // 1920.
  const auto previous = SyntheticPicture(n, static_cast<std::size_t>(s.width) * 2 + 6);
  std::vector<std::uint8_t> out(n);
  for (auto _ : state) {
    kernel(current.data(), previous.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

// The residual pass over a whole frame, and the running sums that rebuild it.
void Residuals(benchmark::State& state, const CodecKernels& k, Size s) {
  const std::size_t n = Yuy2Bytes(s);
  const auto frame = SyntheticPicture(n, static_cast<std::size_t>(s.width) * 2);
  std::vector<std::uint8_t> out(n);
  for (auto _ : state) {
    k.frame_residuals(frame.data(), 4, n, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

void Rebuild(benchmark::State& state, const CodecKernels& k, Size s) {
  const std::size_t n = Yuy2Bytes(s);
  // Synthetic bytes, not the output of frame_residuals, so this benchmark does not depend on that
  // kernel.
  const auto residuals = SyntheticPicture(n, static_cast<std::size_t>(s.width) * 2);
  std::vector<std::uint8_t> bytes(n);
  for (auto _ : state) {
    // Input, output and start value are the same in each iteration, and the result goes to a
    // separate buffer, so every pass repeats the same work.
    k.rebuild_residuals(residuals.data(), bytes.data(), n, 0x80108010u);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

void Memcpy(benchmark::State& state, std::size_t bytes) {
  const auto in = SyntheticPicture(bytes, 4096);
  std::vector<std::uint8_t> out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, bytes);
}

// The auto parameter makes this a template, since each lambda has its own type. The library copies
// the name, so a temporary from Name can be passed.
void Register(const std::string& name, auto function) {
  benchmark::RegisterBenchmark(name.c_str(), function)->Unit(benchmark::kMicrosecond);
}

// The initialiser runs the lambda during static initialisation, so the benchmarks are registered
// before main starts. The value itself carries no information.
const bool kRegistered = [] {
  for (Size s : kSizes) {
    for (int i = 0; i < kCpuLevelCount; ++i) {
      const CodecKernels* k = KernelsAt(static_cast<CpuLevel>(i));
      // A null table marks a level to leave out. The check must come before the registrations,
      // because the lambdas dereference k only later, when they run.
      if (k == nullptr) continue;
      const char* level = CpuLevelName(static_cast<CpuLevel>(i));
      // Name, kernel member and pixel size must be changed together: 3 goes with the rgb24
      // kernels, 4 with the rgb32 ones. k and s are captured by copy because both are gone when
      // the benchmark runs; the table k points to must still exist then.
      Register(Name("rgb24_to_yuy2", level, s),
               [k, s](benchmark::State& st) { ToYuy2(st, k->rgb24_row_to_yuy2, 3, s); });
      Register(Name("rgb32_to_yuy2", level, s),
               [k, s](benchmark::State& st) { ToYuy2(st, k->rgb32_row_to_yuy2, 4, s); });
      Register(Name("yuy2_to_rgb24", level, s),
               [k, s](benchmark::State& st) { FromYuy2(st, k->yuy2_row_to_rgb24, 3, s); });
      Register(Name("yuy2_to_rgb32", level, s),
               [k, s](benchmark::State& st) { FromYuy2(st, k->yuy2_row_to_rgb32, 4, s); });
      Register(Name("uyvy_to_yuy2", level, s), [k, s](benchmark::State& st) { Swap(st, *k, s); });
      Register(Name("delta_frame", level, s),
               [k, s](benchmark::State& st) { Delta(st, k->delta_frame, s); });
      Register(Name("undo_delta_frame", level, s),
               [k, s](benchmark::State& st) { Delta(st, k->undo_delta_frame, s); });
      Register(Name("frame_residuals", level, s),
               [k, s](benchmark::State& st) { Residuals(st, *k, s); });
      Register(Name("rebuild_residuals", level, s),
               [k, s](benchmark::State& st) { Rebuild(st, *k, s); });
    }
    // Outside the level loop, since memcpy does not depend on the codec's level: three entries for
    // each size, six in all.
    Register(Name("memcpy", "rgb24", s), [s](benchmark::State& st) { Memcpy(st, Rgb24Bytes(s)); });
    Register(Name("memcpy", "rgb32", s), [s](benchmark::State& st) { Memcpy(st, Rgb32Bytes(s)); });
    Register(Name("memcpy", "yuy2", s), [s](benchmark::State& st) { Memcpy(st, Yuy2Bytes(s)); });
  }
  return true;
}();

}  // namespace
