// SPDX-License-Identifier: BSD-2-Clause
// Timing of the codec kernels as the Windows DLL builds them (the same library, the same
// compiler and flags), at every CPU level the machine has, on 1920x1080 and 3840x2160 pictures,
// beside a memcpy of the same bytes. Run by hand under Wine, for the 32-bit build above all:
//   wine build-mingw32/bin/kernel_timing.exe
// Prints one line per kernel, level and size: MB/s and the fraction of the memcpy figure.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/codec_kernels.h"
#include "codec/colour_conversion.h"
#include "codec/frame_encoder.h"
#include "tests/wine/wine_clock.h"

namespace {

// The best of several rounds of f, in bytes per second for bytes a round.
template <typename Function>
double BytesPerSecond(std::size_t bytes, Function f) {
  // Smallest seconds per call seen so far; the huge start value loses to the first round's figure.
  double best = 1e30;
  for (int round = 0; round < 7; ++round) {
    const double start = Seconds();
    int runs = 0;
    double elapsed = 0;
    // The body runs before the test, so runs is at least 1 when it divides below. Repeating until
    // 50 ms have passed keeps the clock's step small against the measured time: a 20 ms call runs
    // three times, and 60 ms / 3 gives 20 ms per call.
    do {
      f();
      ++runs;
      elapsed = Seconds() - start;
    } while (elapsed < 0.05);
    best = elapsed / runs < best ? elapsed / runs : best;
  }
  return static_cast<double>(bytes) / best;
}

// A slow ramp, one step every 7 bytes, plus 0 to 7 from the top three bits of a generator: byte
// 700 is 100 to 107. The seed is fixed, so runs are repeatable and pictures of different sizes
// share the same leading bytes.
std::vector<std::uint8_t> Picture(std::size_t bytes) {
  std::vector<std::uint8_t> picture(bytes);
  std::uint32_t noise = 0x12345678u;
  for (std::size_t i = 0; i < bytes; ++i) {
    noise = noise * 1664525u + 1013904223u;
    picture[i] = static_cast<std::uint8_t>((i / 7 + (noise >> 29)) & 0xFF);
  }
  return picture;
}

// rate and copy are both in bytes per second and must count the same number of bytes, or the
// fraction means nothing. MB here is 1e6 bytes.
void Print(const char* kernel, const char* level, int width, int height, double rate, double copy) {
  std::printf("%-18s %-7s %4dx%-4d %9.0f MB/s  %.2f of memcpy\n", kernel, level, width, height,
              rate / 1e6, rate / copy);
}

using RowKernel = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);

// Strides are in bytes, width is in pixels. The row kernels see one row at a time, so stepping
// over row padding happens here.
void Rows(RowKernel row, const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out,
          std::size_t out_stride, int width, int height) {
  for (int i = 0; i < height; ++i) {
    row(in + static_cast<std::size_t>(i) * in_stride,
        out + static_cast<std::size_t>(i) * out_stride, width);
  }
}

void TimeSize(int width, int height) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  const std::size_t rgb24_stride = Rgb24Stride(width);
  const std::size_t yuy2_bytes = w * 2 * h;
  const auto rgb24 = Picture(rgb24_stride * h);
  const auto rgb32 = Picture(w * 4 * h);
  const auto yuy2 = Picture(yuy2_bytes);
  const auto previous = Picture(yuy2_bytes + 5);
  // Shared output of all the kernels below, sized for RGB32, the largest picture; it is allocated
  // once so that no allocation is timed.
  std::vector<std::uint8_t> out(w * 4 * h);
  // Copies from the RGB32 picture because it is the longest source: any of the three sizes stays
  // within both buffers.
  const auto copy_rate = [&](std::size_t bytes) {
    return BytesPerSecond(bytes, [&] { std::memcpy(out.data(), rgb32.data(), bytes); });
  };
  const double copy24 = copy_rate(rgb24.size());
  const double copy32 = copy_rate(rgb32.size());
  const double copy16 = copy_rate(yuy2_bytes);
  Print("memcpy", "rgb24", width, height, copy24, copy24);
  Print("memcpy", "rgb32", width, height, copy32, copy32);
  Print("memcpy", "yuy2", width, height, copy16, copy16);
  // A level without a kernel table is skipped and prints no lines.
  for (int i = 0; i < kCpuLevelCount; ++i) {
    const CodecKernels* k = KernelsAt(static_cast<CpuLevel>(i));
    if (k == nullptr) continue;
    const char* level = CpuLevelName(static_cast<CpuLevel>(i));
    // Conversions count the bytes of their RGB side in both directions. At 1920x1080 that is
    // 6220800 bytes here, though only 4147200 of YUY2 are written, so the fraction is taken
    // against the RGB24 copy.
    Print("rgb24_to_yuy2", level, width, height,
          BytesPerSecond(rgb24.size(),
                         [&] {
                           Rows(k->rgb24_row_to_yuy2, rgb24.data(), rgb24_stride, out.data(), w * 2,
                                width, height);
                         }),
          copy24);
    Print("rgb32_to_yuy2", level, width, height,
          BytesPerSecond(rgb32.size(),
                         [&] {
                           Rows(k->rgb32_row_to_yuy2, rgb32.data(), w * 4, out.data(), w * 2, width,
                                height);
                         }),
          copy32);
    Print("yuy2_to_rgb24", level, width, height,
          BytesPerSecond(rgb24.size(),
                         [&] {
                           Rows(k->yuy2_row_to_rgb24, yuy2.data(), w * 2, out.data(), rgb24_stride,
                                width, height);
                         }),
          copy24);
    Print("yuy2_to_rgb32", level, width, height,
          BytesPerSecond(rgb32.size(),
                         [&] {
                           Rows(k->yuy2_row_to_rgb32, yuy2.data(), w * 2, out.data(), w * 4, width,
                                height);
                         }),
          copy32);
    // YUY2 rows are packed here, so the whole picture goes through in one call, without Rows.
    Print("uyvy_to_yuy2", level, width, height,
          BytesPerSecond(yuy2_bytes,
                         [&] { k->swap_byte_pairs(yuy2.data(), out.data(), yuy2_bytes); }),
          copy16);
    // Both pictures start with the same bytes, so an unshifted previous would give a delta of
    // zeros. Reading it 5 bytes on makes the differences small but mixed, and the 5 extra bytes
    // allocated for it keep the last read inside.
    Print("delta_frame", level, width, height,
          BytesPerSecond(
              yuy2_bytes,
              [&] { k->delta_frame(yuy2.data(), previous.data() + 5, out.data(), yuy2_bytes); }),
          copy16);
    // Takes plain picture bytes as its delta; the result is only timed, not compared with
    // anything.
    Print(
        "undo_delta_frame", level, width, height,
        BytesPerSecond(
            yuy2_bytes,
            [&] { k->undo_delta_frame(yuy2.data(), previous.data() + 5, out.data(), yuy2_bytes); }),
        copy16);
    Print("frame_residuals", level, width, height,
          BytesPerSecond(yuy2_bytes,
                         [&] { k->frame_residuals(yuy2.data(), 4, yuy2_bytes, out.data()); }),
          copy16);
    Print("rebuild_residuals", level, width, height,
          BytesPerSecond(yuy2_bytes,
                         [&] { k->rebuild_residuals(yuy2.data(), out.data(), yuy2_bytes, 0); }),
          copy16);
  }
  // Outside the level loop because EncodeFrame is given no kernel table: one line per size, with a
  // label in the level column.
  std::vector<std::uint8_t> coded(WorstCaseCodedSize(yuy2_bytes));
  Print("EncodeFrame", "(noise)", width, height,
        BytesPerSecond(yuy2_bytes,
                       [&] {
                         EncodeFrame(yuy2.data(), coded.data(),
                                     static_cast<std::uint32_t>(yuy2_bytes), coded.size());
                       }),
        copy16);
}

}  // namespace

int main() {
  // Pointer size tells the builds apart: 4 bytes print as 32-bit, 8 as 64-bit.
  std::printf("kernel timing, %d-bit build, best level %s\n", static_cast<int>(sizeof(void*) * 8),
              CpuLevelName(DetectedCpuLevel()));
  TimeSize(1920, 1080);
  TimeSize(3840, 2160);
  return 0;
}
