// SPDX-License-Identifier: BSD-2-Clause
// Speed of the four RGB <-> YUY2 conversions at every CPU level this machine has, against libyuv,
// the library a program would otherwise call, at its fastest (every CPU feature it detects), on
// 1920x1080 and 3840x2160 pictures. The two run alternately in every iteration on the same input,
// so load on the machine hits both alike; the reported time is ours, the counter "vs_libyuv" is
// libyuv's median picture time over ours (above 1: ours is faster) and "libyuv_bytes_per_second"
// libyuv's speed. Bytes count the RGB picture, as in codec_kernels_bench.
//
// libyuv's coefficients are not the format's (its bytes differ from ours): only speed is compared.
// libyuv's "ARGB" is B, G, R, A in memory and its "RGB24" B, G, R: the layouts of RGB32 and RGB24.
// It has single calls for RGB32 -> YUY2 (ARGBToYUY2) and YUY2 -> RGB32 (YUY2ToARGB); the RGB24
// ones go through RGB32 a row at a time (RGB24ToARGB + ARGBToYUY2, YUY2ToARGB + ARGBToRGB24), the
// row staying in the first-level cache (RGB24 -> I422 has no call of its own).
// A program of its own (ovidrax_colour_bench), built when libyuv is found.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec_kernels.h"
#include "codec/colour_conversion.h"
#include "synthetic_picture.h"

namespace {

struct Size {
  std::int32_t width;
  std::int32_t height;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

using RowKernel = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);
// A whole picture through libyuv; row holds one RGB32 row for the chains.
using LibyuvPicture = void (*)(const std::uint8_t* in, std::uint8_t* out, Size s,
                               std::uint8_t* row);

struct Conversion {
  const char* name;
  RowKernel CodecKernels::*kernel;
  std::size_t rgb_pixel;  // 3 or 4
  bool to_yuy2;
  LibyuvPicture libyuv;
};

int Rgb24RowBytes(Size s) {
  return static_cast<int>(Rgb24Stride(s.width));
}

const Conversion kConversions[] = {
    {"rgb24_to_yuy2", &CodecKernels::rgb24_row_to_yuy2, 3, true,
     [](const std::uint8_t* in, std::uint8_t* out, Size s, std::uint8_t* row) {
       for (std::int32_t i = 0; i < s.height; ++i) {
         libyuv::RGB24ToARGB(in + static_cast<std::size_t>(i) * Rgb24RowBytes(s), 0, row, 0,
                             s.width, 1);
         libyuv::ARGBToYUY2(row, 0, out + static_cast<std::size_t>(i) * s.width * 2, 0, s.width, 1);
       }
     }},
    {"rgb32_to_yuy2", &CodecKernels::rgb32_row_to_yuy2, 4, true,
     [](const std::uint8_t* in, std::uint8_t* out, Size s, std::uint8_t*) {
       libyuv::ARGBToYUY2(in, s.width * 4, out, s.width * 2, s.width, s.height);
     }},
    {"yuy2_to_rgb24", &CodecKernels::yuy2_row_to_rgb24, 3, false,
     [](const std::uint8_t* in, std::uint8_t* out, Size s, std::uint8_t* row) {
       for (std::int32_t i = 0; i < s.height; ++i) {
         libyuv::YUY2ToARGB(in + static_cast<std::size_t>(i) * s.width * 2, 0, row, 0, s.width, 1);
         libyuv::ARGBToRGB24(row, 0, out + static_cast<std::size_t>(i) * Rgb24RowBytes(s), 0,
                             s.width, 1);
       }
     }},
    {"yuy2_to_rgb32", &CodecKernels::yuy2_row_to_rgb32, 4, false,
     [](const std::uint8_t* in, std::uint8_t* out, Size s, std::uint8_t*) {
       libyuv::YUY2ToARGB(in, s.width * 2, out, s.width * 4, s.width, s.height);
     }},
};

using ovidrax::bench::SyntheticPicture;

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void Compare(benchmark::State& state, const Conversion& c, RowKernel ours, Size s) {
  const std::size_t rgb_stride = c.rgb_pixel == 3 ? Rgb24Stride(s.width) : std::size_t{4} * s.width;
  const std::size_t yuy2_stride = std::size_t{2} * s.width;
  const std::size_t rows = static_cast<std::size_t>(s.height);
  const std::size_t in_stride = c.to_yuy2 ? rgb_stride : yuy2_stride;
  const std::size_t out_stride = c.to_yuy2 ? yuy2_stride : rgb_stride;
  const auto in = SyntheticPicture(in_stride * rows, in_stride);
  std::vector<std::uint8_t> out_ours(out_stride * rows);
  std::vector<std::uint8_t> out_libyuv(out_stride * rows);
  std::vector<std::uint8_t> row(std::size_t{4} * s.width);
  libyuv::MaskCpuFlags(-1);
  std::vector<double> ours_times;
  std::vector<double> libyuv_times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < rows; ++i) {
      ours(in.data() + i * in_stride, out_ours.data() + i * out_stride, s.width);
    }
    benchmark::DoNotOptimize(out_ours.data());
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    c.libyuv(in.data(), out_libyuv.data(), s, row.data());
    benchmark::DoNotOptimize(out_libyuv.data());
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    ours_times.push_back(Seconds(t0, t1));
    libyuv_times.push_back(Seconds(t1, t2));
    state.SetIterationTime(ours_times.back());
  }
  const double bytes = static_cast<double>(rgb_stride * rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(rgb_stride * rows));
  if (!ours_times.empty()) {
    state.counters["vs_libyuv"] = Median(libyuv_times) / Median(ours_times);
    state.counters["libyuv_bytes_per_second"] = bytes / Median(libyuv_times);
  }
}

const bool kRegistered = [] {
  for (Size s : kSizes) {
    for (const Conversion& c : kConversions) {
      for (int i = 0; i < kCpuLevelCount; ++i) {
        const CodecKernels* k = KernelsAt(static_cast<CpuLevel>(i));
        if (k == nullptr) continue;
        // kernel/level/WxH (GCC 12 warns falsely on chains of string +).
        std::string name("vs_libyuv/");
        name.append(c.name).append("/").append(CpuLevelName(static_cast<CpuLevel>(i)));
        name.append("/").append(std::to_string(s.width)).append("x");
        name.append(std::to_string(s.height));
        const RowKernel ours = k->*c.kernel;
        benchmark::RegisterBenchmark(
            name.c_str(), [&c, ours, s](benchmark::State& st) { Compare(st, c, ours, s); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  return true;
}();

}  // namespace
