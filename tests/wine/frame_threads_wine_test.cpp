// SPDX-License-Identifier: BSD-2-Clause
// The codec's frame threads under the platform's compression manager: clips coded and decoded
// with threads 0 (one per core) are byte for byte those of threads 1, for YUY2, UYVY and RGB24
// input with inter-frame coding and the trial on and off, decoded to YUY2, RGB24 and RGB32; and
// 300 rounds in which several host threads open the codec, begin sequences, code frames and
// close it, so that the manager sends its load and free messages each round, leave no thread and
// no memory behind and never hang. The DLL keeps itself in memory once it has started threads.
#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "tests/wine/wine_check.h"
#include "tests/wine/wine_codec.h"
#include "tests/wine/wine_memory.h"
#include "tests/wine/wine_profile.h"

namespace {

// Large enough for the frames to be split over threads; RGB24 rows padded (642 * 3 = 1926 of
// 1928 bytes), and a height no band count divides evenly.
constexpr int kWidth = 642;
constexpr int kHeight = 363;
constexpr int kFrames = 8;
constexpr DWORD kUyvy = mmioFOURCC('U', 'Y', 'V', 'Y');

void SetThreads(const char* threads) {
  SetProfile("ovidrax.ini", "general", "threads", threads);
}

// Frame t of bytes bytes: a sliding gradient with noise; frame 3 repeats frame 2 (all residuals
// 0), frame 5 is noise alone (the largest coded frame).
std::vector<std::uint8_t> Frame(std::size_t bytes, int t) {
  std::vector<std::uint8_t> frame(bytes);
  std::uint32_t noise = 99u + static_cast<std::uint32_t>(t == 3 ? 2 : t);
  const int shift = (t == 3 ? 2 : t) * 7;
  for (std::size_t i = 0; i < bytes; ++i) {
    noise = noise * 1664525u + 1013904223u;
    frame[i] = t == 5 ? static_cast<std::uint8_t>(noise >> 24)
                      : static_cast<std::uint8_t>(((i / 5 + shift) & 0x7f) + 40 + (noise >> 30));
  }
  return frame;
}

std::vector<std::vector<std::uint8_t>> Clip(const BITMAPINFOHEADER& in) {
  std::vector<std::vector<std::uint8_t>> clip;
  for (int t = 0; t < kFrames; ++t) clip.push_back(Frame(in.biSizeImage, t));
  return clip;
}

struct Coded {
  std::vector<CodedFrame> frames;
  BITMAPINFOHEADER format{};
};

Coded CompressWith(const char* threads, const BITMAPINFOHEADER& in,
                   const std::vector<std::vector<std::uint8_t>>& clip) {
  SetThreads(threads);
  Coded coded;
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return coded;
  coded.frames = CompressFrames(codec, in, clip, &coded.format);
  ICClose(codec);
  return coded;
}

std::vector<std::vector<std::uint8_t>> DecompressWith(const char* threads, const Coded& coded,
                                                      const BITMAPINFOHEADER& out) {
  SetThreads(threads);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_DECOMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return {};
  std::vector<std::vector<std::uint8_t>> pictures =
      DecompressFrames(codec, coded.format, out, coded.frames);
  ICClose(codec);
  return pictures;
}

bool SameFrames(const std::vector<CodedFrame>& a, const std::vector<CodedFrame>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t f = 0; f < a.size(); ++f) {
    if (a[f].bytes != b[f].bytes || a[f].key != b[f].key) return false;
  }
  return true;
}

struct InputCase {
  const char* name;
  BITMAPINFOHEADER in;
};

void CheckThreadsGiveTheSameBytes(const InputCase& input, bool motion, bool ensure) {
  SetMotion(motion, ensure);
  const std::vector<std::vector<std::uint8_t>> clip = Clip(input.in);
  const Coded serial = CompressWith("1", input.in, clip);
  const Coded parallel = CompressWith("0", input.in, clip);
  WINE_CHECK_EQ(serial.frames.size(), kFrames);
  WINE_CHECK(SameFrames(parallel.frames, serial.frames));
  if (motion && !ensure) WINE_CHECK(!serial.frames[1].key);  // delta frames were made

  std::vector<BITMAPINFOHEADER> outputs = {PictureHeader(kWidth, kHeight, 24, BI_RGB),
                                           PictureHeader(kWidth, kHeight, 32, BI_RGB)};
  if (input.in.biBitCount == 16) outputs.push_back(PictureHeader(kWidth, kHeight, 16, kYuy2));
  for (const BITMAPINFOHEADER& out : outputs) {
    const std::vector<std::vector<std::uint8_t>> one = DecompressWith("1", serial, out);
    WINE_CHECK_EQ(one.size(), kFrames);
    CheckSamePictures(DecompressWith("0", serial, out), one);
    // YUY2 comes back as it went in.
    if (input.in.biCompression == kYuy2 && out.biBitCount == 16) CheckSamePictures(one, clip);
  }
}

// One host thread's part of a round: open, begin, code or decode two frames, close (every
// other time without the end message).
void HostThreadRound(int index, const Coded& stream, const std::vector<std::uint8_t>& picture,
                     int* failures) {
  const BITMAPINFOHEADER yuy2 = PictureHeader(kWidth, kHeight, 16, kYuy2);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, index % 2 == 0 ? ICMODE_COMPRESS : ICMODE_DECOMPRESS);
  if (codec == nullptr) {
    ++*failures;
    return;
  }
  if (index % 2 == 0) {
    const std::vector<CodedFrame> coded = CompressFrames(codec, yuy2, {picture, picture}, nullptr);
    if (!SameFrames(coded, stream.frames)) ++*failures;
  } else {
    BITMAPINFOHEADER out = PictureHeader(kWidth, kHeight, 32, BI_RGB);
    BITMAPINFOHEADER in = stream.format;
    std::vector<std::uint8_t> rgb(out.biSizeImage);
    if (ICDecompressBegin(codec, &in, &out) != ICERR_OK) ++*failures;
    for (const CodedFrame& frame : stream.frames) {
      in.biSizeImage = static_cast<DWORD>(frame.bytes.size());
      if (ICDecompress(codec, frame.key ? 0 : ICDECOMPRESS_NOTKEYFRAME, &in,
                       const_cast<std::uint8_t*>(frame.bytes.data()), &out,
                       rgb.data()) != ICERR_OK) {
        ++*failures;
      }
    }
    if (index % 4 == 1) ICDecompressEnd(codec);
  }
  ICClose(codec);
}

void CheckLoadAndFreeRounds() {
  SetMotion(true, false);
  SetThreads("0");
  const BITMAPINFOHEADER yuy2 = PictureHeader(kWidth, kHeight, 16, kYuy2);
  const std::vector<std::uint8_t> picture = Frame(yuy2.biSizeImage, 1);
  // The stream every compressing thread must make, made by a lone single-threaded instance.
  const Coded stream = CompressWith("1", yuy2, {picture, picture});
  SetThreads("0");
  if (!WINE_CHECK_EQ(stream.frames.size(), 2)) return;

  constexpr int kRounds = 300;
  constexpr int kHostThreads = 3;
  int failures = 0;
  int loaded = 0;
  int rounds_leaving_threads = 0;
  // The program's own threads: the frame threads of the cases before have stopped.
  const int own_threads = ProcessThreadCount();
  SIZE_T committed_before = 0;
  SIZE_T reported_before = 0;
  int threads_before = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The manager loads the DLL at the round's first open, here on one thread: its count of a
    // module's instances is not safe against first opens on several threads at once.
    HIC first = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_QUERY);
    if (!WINE_CHECK(first != nullptr)) break;
    std::vector<int> thread_failures(kHostThreads, 0);
    std::vector<std::thread> hosts;
    for (int t = 0; t < kHostThreads; ++t) {
      hosts.emplace_back(HostThreadRound, round + t, std::cref(stream), std::cref(picture),
                         &thread_failures[static_cast<std::size_t>(t)]);
    }
    for (std::thread& host : hosts) host.join();
    for (int f : thread_failures) failures += f;
    // The last close: the manager sends DRV_FREE and frees the DLL; the frame threads are gone
    // before that. The DLL stays in memory once it has started threads (it keeps itself loaded).
    ICClose(first);
    if (GetModuleHandleA("ovidrax.dll") != nullptr) ++loaded;
    if (ProcessThreadCount() != own_threads) ++rounds_leaving_threads;
    if (round == 2) {
      committed_before = CommittedBytes();
      reported_before = ReportedCommittedBytes();
      threads_before = ProcessThreadCount();
    }
  }
  WINE_CHECK_EQ(failures, 0);
  WINE_CHECK_EQ(loaded, kRounds);
  WINE_CHECK_EQ(rounds_leaving_threads, 0);
  const auto grown_mb = [](SIZE_T before, SIZE_T after) {
    return (static_cast<long long>(after) - static_cast<long long>(before)) / (1024 * 1024);
  };
  const long long committed = grown_mb(committed_before, CommittedBytes());
  const long long reported = grown_mb(reported_before, ReportedCommittedBytes());
  const int threads_after = ProcessThreadCount();
  std::printf(
      "  %d rounds: committed memory grew by %lld MB (%lld MB reported), threads %d -> %d\n",
      kRounds, committed, reported, threads_before, threads_after);
  WINE_CHECK(committed < 4);
  WINE_CHECK(reported < 4);
  WINE_CHECK_EQ(threads_after, own_threads);
}

}  // namespace

int main() {
  ClearProfiles();
  const InputCase inputs[] = {
      {"YUY2", PictureHeader(kWidth, kHeight, 16, kYuy2)},
      {"UYVY", PictureHeader(kWidth, kHeight, 16, kUyvy)},
      {"RGB24", PictureHeader(kWidth, kHeight, 24, BI_RGB)},
  };
  struct Motion {
    const char* name;
    bool motion;
    bool ensure;
  };
  const Motion motions[] = {{"motion off", false, false},
                            {"motion on", true, false},
                            {"motion and trial on", true, true}};
  for (const InputCase& input : inputs) {
    for (const Motion& m : motions) {
      char name[96];
      std::snprintf(name, sizeof name, "%s, threads 0 as threads 1, %s", input.name, m.name);
      RunCase(name, [&] { CheckThreadsGiveTheSameBytes(input, m.motion, m.ensure); });
    }
  }
  RunCase("300 rounds of load, begins on three threads, close and free", CheckLoadAndFreeRounds);
  ClearProfiles();
  return WineExitCode();
}
