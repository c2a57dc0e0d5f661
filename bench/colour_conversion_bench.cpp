// Throughput of the colour conversions on full-HD frames, beside a plain copy of the same frame.
// Bytes per second count the input picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/colour_conversion.h"

namespace {

// Times the whole-picture conversion functions, not single row kernels, on one fixed frame size.
// Each benchmark builds its input and output vectors first, repeats one call in the timed loop
// with compiler barriers after it, and then turns the iteration count into bytes per second.
constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

// A diagonal gradient with a little pseudo-random noise, so the table reads are not all alike.
std::vector<std::uint8_t> SyntheticPicture(std::size_t bytes, std::size_t row_bytes) {
  std::vector<std::uint8_t> picture(bytes);
  // A constant seed makes the picture identical from run to run, so timings can be compared.
  std::uint32_t noise = 0x12345678u;
  for (std::size_t i = 0; i < bytes; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const std::size_t row = i / row_bytes;
    const std::size_t column = i % row_bytes;
    // Rows and columns are in bytes. With YUY2 rows of 3840 bytes, byte 7700 is row 2, column 20,
    // giving 0 + 2 plus noise of 0 to 7, so 2 to 9.
    picture[i] = static_cast<std::uint8_t>((row / 5 + column / 7 + (noise >> 29)) & 0xFF);
  }
  return picture;
}

std::size_t Rgb24Bytes() {
  return static_cast<std::size_t>(Rgb24Stride(kWidth)) * kHeight;
}
std::size_t Yuy2Bytes() {
  // Two bytes a pixel, 4,147,200 for this frame; the cast comes first so the whole product is
  // computed in std::size_t.
  return static_cast<std::size_t>(kWidth) * kHeight * 2;
}

void BM_Rgb24ToYuy2(benchmark::State& state) {
  const auto rgb = SyntheticPicture(Rgb24Bytes(), Rgb24Stride(kWidth));
  std::vector<std::uint8_t> yuy2(Yuy2Bytes());
  for (auto _ : state) {
    Rgb24ToYuy2(rgb.data(), yuy2.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(yuy2.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(rgb.size()));
}
BENCHMARK(BM_Rgb24ToYuy2);

void BM_Yuy2ToRgb24(benchmark::State& state) {
  const auto yuy2 = SyntheticPicture(Yuy2Bytes(), static_cast<std::size_t>(kWidth) * 2);
  std::vector<std::uint8_t> rgb(Rgb24Bytes());
  for (auto _ : state) {
    // The returned value is consumed as well, so the call cannot be discarded as having an unused
    // result.
    benchmark::DoNotOptimize(Yuy2ToRgb24(yuy2.data(), rgb.data(), kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(yuy2.size()));
}
BENCHMARK(BM_Yuy2ToRgb24);

void BM_Yuy2ToRgb32(benchmark::State& state) {
  const auto yuy2 = SyntheticPicture(Yuy2Bytes(), static_cast<std::size_t>(kWidth) * 2);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * 4 * kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Yuy2ToRgb32(yuy2.data(), rgb.data(), kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  // Only the two input bytes per pixel count, while four are written: a reported 1 GB/s means 2
  // GB/s of RGB32 output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(yuy2.size()));
}
BENCHMARK(BM_Yuy2ToRgb32);

// The floor under every conversion: copying the RGB24 frame itself.
void BM_MemcpyRgb24Frame(benchmark::State& state) {
  const auto rgb = SyntheticPicture(Rgb24Bytes(), Rgb24Stride(kWidth));
  // Sized and touched before timing, so the first copy does not pay for allocating the
  // destination.
  std::vector<std::uint8_t> copy(rgb.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), rgb.data(), rgb.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(rgb.size()));
}
BENCHMARK(BM_MemcpyRgb24Frame);

}  // namespace
