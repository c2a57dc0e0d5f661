// SPDX-License-Identifier: BSD-2-Clause
// One whole 3840x2160 frame through DriverProc, as a host sends it: ICM_COMPRESS from RGB24
// (the conversion to YUY2 and the coding) and ICM_DECOMPRESS to RGB32 (the decoding and the
// conversion), on one thread (threads 1) and on one per core (threads 0). The picture is a window
// of a photograph; motion and ensure are off unless the second argument turns both on.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codec/colour_conversion.h"
#include "driver/driver_proc.h"
#include "driver/fourcc.h"
#include "support/settings.h"
#include "tests/media/test_media.h"

namespace {

// Drives the codec through its message interface the way a video host would. ApplySettings writes
// the thread, motion and ensure settings before a driver instance is opened; Open then loads,
// enables and opens the driver, and the returned id accompanies the later messages. Compressor
// wraps the compressing side from format query to close. The decompression benchmark uses it once
// to obtain a coded frame, then opens a second instance for the timed decoding.
constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

// The settings live in a profile folder of the benchmark's own, removed at exit.
void UseOwnProfileFolder() {
  // A function-local static runs its initialiser once, so repeated calls from ApplySettings keep
  // using the same folder.
  static const std::string folder = [] {
    char pattern[] = "/tmp/ovidrax-bench-XXXXXX";
    // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real folder
    // name after a successful call.
    const std::string made = mkdtemp(pattern) != nullptr ? pattern : "";
    if (!made.empty()) {
      setenv("XDG_CONFIG_HOME", made.c_str(), 1);
      // atexit takes a plain function pointer, so the lambda cannot capture the folder name and
      // reads it back from the environment. The error_code overload keeps a failed removal from
      // throwing during exit.
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(getenv("XDG_CONFIG_HOME"), ignored);
      });
    }
    return made;
  }();
}

void ApplySettings(const benchmark::State& state) {
  UseOwnProfileFolder();
  WriteSetting(kThreads, state.range(0) == 0 ? "0" : "1");
  WriteSetting(kMotion, state.range(1) != 0 ? "1" : "0");
  WriteSetting(kEnsure, state.range(1) != 0 ? "1" : "0");
}

const std::vector<std::uint8_t>& Rgb24Picture() {
  static const std::vector<std::uint8_t> picture = [] {
    const std::vector<std::uint8_t> yuy2 = CentreYuy2Frame("sunset.jpg", kWidth, kHeight);
    std::vector<std::uint8_t> rgb;
    // An unreadable photograph leaves the picture empty, and the benchmarks test for that before
    // compressing. The result is cached either way, so there is no second attempt.
    if (yuy2.empty()) return rgb;
    rgb.resize(std::size_t{Rgb24Stride(kWidth)} * kHeight);
    Yuy2ToRgb24(yuy2.data(), rgb.data(), kWidth, kHeight);
    return rgb;
  }();
  return picture;
}

BITMAPINFOHEADER PictureHeader(int bits, std::uint32_t compression) {
  // Zeroing leaves biSizeImage at 0, which is allowed for uncompressed BI_RGB. The positive height
  // set below means a bottom-up picture.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = compression;
  return h;
}

LRESULT Send(DWORD_PTR id, UINT message, LPARAM a = 0, LPARAM b = 0) {
  return DriverProc(id, nullptr, message, a, b);
}

template <typename T>
LPARAM P(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

DWORD_PTR Open() {
  Send(0, DRV_LOAD);
  Send(0, DRV_ENABLE);
  ICOPEN open{};
  open.dwSize = sizeof open;
  open.fccType = ICTYPE_VIDEO;
  open.fccHandler = kFourccOvrx;
  // The reply to DRV_OPEN is the instance id; 0 means the driver refused.
  return static_cast<DWORD_PTR>(Send(0, DRV_OPEN, 0, P(&open)));
}

struct Compressor {
  DWORD_PTR id = 0;
  BITMAPINFOHEADER in = PictureHeader(24, BI_RGB);
  BITMAPINFOHEADER out{};
  std::vector<std::uint8_t> coded;
  std::vector<std::uint8_t> previous;
  DWORD flags = 0;

  bool Begin() {
    id = Open();
    // The order matters: the format query fills out, whose biSizeImage then sizes the coded
    // buffer, and only then does compression begin with both headers.
    if (id == 0 || Send(id, ICM_COMPRESS_GET_FORMAT, P(&in), P(&out)) != ICERR_OK) return false;
    coded.resize(out.biSizeImage);
    return Send(id, ICM_COMPRESS_BEGIN, P(&in), P(&out)) == ICERR_OK;
  }
  // One frame; the size coded, 0 on a refusal.
  DWORD Frame(const std::vector<std::uint8_t>& picture, bool has_previous) {
    ICCOMPRESS c{};
    // After a frame this field holds the coded size, so it is set back to the full buffer size
    // each time. Otherwise the next call would announce a buffer only as large as the last coded
    // frame.
    out.biSizeImage = static_cast<DWORD>(coded.size());
    c.lpbiOutput = &out;
    c.lpOutput = coded.data();
    c.lpbiInput = &in;
    c.lpInput = const_cast<std::uint8_t*>(picture.data());
    c.lpdwFlags = &flags;
    // The previous frame is the picture itself, so a delta frame here is coded against identical
    // content. A null pointer tells the driver there is no previous frame.
    c.lpPrev = has_previous ? const_cast<std::uint8_t*>(picture.data()) : nullptr;
    return Send(id, ICM_COMPRESS, P(&c), sizeof c) == ICERR_OK ? out.biSizeImage : 0;
  }
  ~Compressor() {
    // An id of 0 means nothing was opened. Otherwise the instance is ended and closed even when
    // Begin failed after opening.
    if (id == 0) return;
    Send(id, ICM_COMPRESS_END);
    Send(id, DRV_CLOSE);
  }
};

void Label(benchmark::State& state) {
  const unsigned cores = std::thread::hardware_concurrency();
  state.SetLabel(std::string("3840x2160, threads ") +
                 (state.range(0) == 0 ? "0 (" + std::to_string(cores) + " cores)" : "1") +
                 (state.range(1) != 0 ? ", motion and ensure" : ""));
}

void CompressRgb24(benchmark::State& state) {
  ApplySettings(state);
  const std::vector<std::uint8_t>& picture = Rgb24Picture();
  Compressor compressor;
  if (picture.empty() || !compressor.Begin()) {
    state.SkipWithError("media not readable or begin refused");
    return;
  }
  // The first frame has no predecessor and is coded untimed, so the timed calls can all name a
  // previous frame.
  DWORD size = compressor.Frame(picture, false);
  for (auto _ : state) {
    // With motion on, every frame after the first is a delta frame against the same picture,
    // and the trial codes it again as a key frame.
    size = compressor.Frame(picture, true);
    benchmark::DoNotOptimize(size);
  }
  if (size == 0) state.SkipWithError("frame refused");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(picture.size()));
  state.counters["compressed"] = size;
  Label(state);
}

void DecompressToRgb32(benchmark::State& state) {
  ApplySettings(state);
  const std::vector<std::uint8_t>& picture = Rgb24Picture();
  std::vector<std::uint8_t> coded;
  BITMAPINFOHEADER format{};
  {
    // The inner scope ends compression and closes this instance before the decoder opens, so the
    // coded bytes and their header are copied out first.
    Compressor compressor;
    if (picture.empty() || !compressor.Begin()) {
      state.SkipWithError("media not readable or begin refused");
      return;
    }
    const DWORD size = compressor.Frame(picture, false);
    coded.assign(compressor.coded.begin(), compressor.coded.begin() + size);
    format = compressor.out;
  }
  BITMAPINFOHEADER out = PictureHeader(32, BI_RGB);
  std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 4);
  const DWORD_PTR id = Open();
  // ICDECOMPRESS has no length field; the coded length travels in the input header.
  format.biSizeImage = static_cast<DWORD>(coded.size());
  if (id == 0 || Send(id, ICM_DECOMPRESS_BEGIN, P(&format), P(&out)) != ICERR_OK) {
    state.SkipWithError("decompress begin refused");
    return;
  }
  ICDECOMPRESS d{};
  d.lpbiInput = &format;
  d.lpInput = coded.data();
  d.lpbiOutput = &out;
  d.lpOutput = rgb.data();
  LRESULT result = ICERR_OK;
  for (auto _ : state) {
    result = Send(id, ICM_DECOMPRESS, P(&d), sizeof d);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  if (result != ICERR_OK) state.SkipWithError("frame refused");
  Send(id, ICM_DECOMPRESS_END);
  Send(id, DRV_CLOSE);
  // Counts the RGB32 output, 33,177,600 bytes a frame, not the coded input.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(rgb.size()));
  Label(state);
}

}  // namespace

// Arguments: threads setting (1 or 0), motion and ensure (0 off, 1 on).
BENCHMARK(CompressRgb24)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Motion is fixed at 0 but must still be passed, since ApplySettings and Label read the second
// argument. Real time is used because the processor time of the calling thread would leave out
// work done on other threads.
BENCHMARK(DecompressToRgb32)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
