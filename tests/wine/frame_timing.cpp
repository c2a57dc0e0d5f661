// SPDX-License-Identifier: BSD-2-Clause
// Timing of the frame coder as the Windows DLL builds it (the same library, compiler and flags):
// EncodeFrame and DecodeFrame, serial and on a pool of threads, on the photographs given as binary
// PPM files (P6, 8 bits), each turned into a YUY2 frame by Rgb24ToYuy2. Run by hand under Wine,
// the 64-bit and the 32-bit build one after the other on the same files, pinned to the same
// cores, for example:
//   convert media/seeding.jpg -gravity center -crop 1920x1080+0+0 +repage seeding.ppm
//   taskset -c 2-5 wine build-mingw32/bin/frame_timing.exe 4 seeding.ppm
// The first argument is the pool's thread count. Prints one line per direction, mode and file:
// MB/s of YUY2 frame bytes, the median of the rounds, and whether the round trip was exact; then
// the coded size and a hash of the coded bytes, the same in every build.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/colour_conversion.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "codec/parallel_frame_coder.h"
#include "tests/wine/wine_clock.h"

namespace {

// The median of 9 rounds of f (each round at least 50 ms), in bytes per second.
template <typename Function>
double BytesPerSecond(std::size_t bytes, Function f) {
  std::vector<double> rates;
  for (int round = 0; round < 9; ++round) {
    const double start = Seconds();
    int runs = 0;
    double elapsed = 0;
    do {
      f();
      ++runs;
      elapsed = Seconds() - start;
    } while (elapsed < 0.05);
    rates.push_back(static_cast<double>(bytes) * runs / elapsed);
  }
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

// A binary PPM of even width as the YUY2 frame Rgb24ToYuy2 makes of it; empty when unreadable.
std::vector<std::uint8_t> ReadPpmAsYuy2(const char* path, int& width, int& height) {
  std::vector<std::uint8_t> frame;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return frame;
  int max_value = 0;
  // fscanf does not report a number out of range: here the header of a picture of tests/media,
  // and a wrong size fails the checks that follow or the read of the pixels.
  // NOLINTNEXTLINE(cert-err34-c)
  if (std::fscanf(file, "P6 %d %d %d", &width, &height, &max_value) == 3 && max_value == 255 &&
      width > 0 && height > 0 && width % 8 == 0 && std::fgetc(file) != EOF) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(w * 3 * h);
    if (std::fread(rgb.data(), 1, rgb.size(), file) == rgb.size()) {
      // Top-down R, G, B to the platform's bottom-up B, G, R.
      std::vector<std::uint8_t> bgr(rgb.size());
      for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = &rgb[y * w * 3];
        std::uint8_t* out = &bgr[(h - 1 - y) * w * 3];
        for (std::size_t x = 0; x < w; ++x) {
          out[3 * x] = in[3 * x + 2];
          out[3 * x + 1] = in[3 * x + 1];
          out[3 * x + 2] = in[3 * x];
        }
      }
      frame.resize(w * 2 * h);
      Rgb24ToYuy2(bgr.data(), frame.data(), width, height);
    }
  }
  std::fclose(file);
  return frame;
}

void Print(const char* what, const char* mode, const char* path, double rate, bool exact) {
  std::printf("%-12s %-8s %-28s %8.0f MB/s%s\n", what, mode, path, rate / 1e6,
              exact ? "" : "  ROUND TRIP DIFFERS");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: frame_timing THREADS FILE.ppm...\n");
    return 2;
  }
  char* end = nullptr;
  const long requested = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "frame_timing: THREADS \"%s\" is not a number\n", argv[1]);
    return 2;
  }
  const unsigned threads = static_cast<unsigned>(std::max(1L, requested));
  std::printf("frame timing, %d-bit build, %u threads\n", static_cast<int>(sizeof(void*) * 8),
              threads);
  ThreadPool* pool = CreateThreadPool(threads);
  int failures = 0;
  for (int a = 2; a < argc; ++a) {
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> frame = ReadPpmAsYuy2(argv[a], width, height);
    if (frame.empty()) {
      std::fprintf(stderr, "%s: not a binary PPM of a width divisible by 8\n", argv[a]);
      ++failures;
      continue;
    }
    const auto n = static_cast<std::uint32_t>(frame.size());
    FrameCoderScratch* scratch = CreateFrameCoderScratch(n, threads);
    std::vector<std::uint8_t> coded(WorstCaseCodedSize(n));
    std::vector<std::uint8_t> decoded(n);
    std::uint32_t size = 0;
    const double encode =
        BytesPerSecond(n, [&] { size = EncodeFrame(frame.data(), coded.data(), n, coded.size()); });
    DecodeFrame(coded.data(), size, decoded.data(), n);
    bool exact = decoded == frame;
    const double decode =
        BytesPerSecond(n, [&] { DecodeFrame(coded.data(), size, decoded.data(), n); });
    Print("EncodeFrame", "serial", argv[a], encode, exact);
    Print("DecodeFrame", "serial", argv[a], decode, exact);
    std::uint32_t parallel_size = 0;
    const double encode_parallel = BytesPerSecond(n, [&] {
      parallel_size =
          EncodeFrameParallel(frame.data(), coded.data(), n, coded.size(), pool, scratch);
    });
    std::fill(decoded.begin(), decoded.end(), 0);
    DecodeFrameParallel(coded.data(), parallel_size, decoded.data(), n, pool, scratch);
    exact = decoded == frame && parallel_size == size;
    const double decode_parallel = BytesPerSecond(n, [&] {
      DecodeFrameParallel(coded.data(), parallel_size, decoded.data(), n, pool, scratch);
    });
    Print("EncodeFrame", "parallel", argv[a], encode_parallel, exact);
    Print("DecodeFrame", "parallel", argv[a], decode_parallel, exact);
    // A hash of the coded bytes, to compare the builds' bytes.
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t i = 0; i < size; ++i) hash = (hash ^ coded[i]) * 16777619u;
    std::printf("%-12s %-8s %-28s %8u bytes, hash %08x\n", "coded", "", argv[a], size, hash);
    DestroyFrameCoderScratch(scratch);
  }
  DestroyThreadPool(pool);
  return failures == 0 ? 0 : 1;
}
