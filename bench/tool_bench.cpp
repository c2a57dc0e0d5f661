// The ovidrax tool as a whole, run as its own process on a 1920x1080 4:2:2 YUV4MPEG2 clip of
// 300 frames (a window panning across a photograph, so every frame moves): encode and decode
// with one thread and with all cores, key frames only and with inter-frame coding, beside cat of
// the same clip (to /dev/null and to a file). Counters: frames per second, and bytes per second
// of the raw clip.
//
// Also, with OVIDRAX_TOOL_BENCH_PAST_4GIB=1: a file past 4 GiB, encoded from a YUV4MPEG2 pipe of
// noise pictures, read back by the reader and checked whole by ovidrax verify, its last frames
// decoded and compared with the pictures sent.
//
// The clip (1.2 GB) and the files made from it live in a temporary folder, removed at the end.
// Usage: build/bench/ovidrax_tool_bench [--benchmark_filter=...]; OVIDRAX_TOOL_BENCH_FRAMES=N
// sets the clip length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/avi/avi_reader.h"
#include "formats/pictures/picture_layout.h"
#include "tests/media/test_media.h"

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

int ClipFrames() {
  const char* text = std::getenv("OVIDRAX_TOOL_BENCH_FRAMES");
  const int frames = text != nullptr ? std::atoi(text) : 300;
  return frames > 0 ? frames : 300;
}

struct Workspace {
  std::filesystem::path dir;
  std::string clip;  // the YUV4MPEG2 clip
  std::uint64_t clip_bytes = 0;
  int frames = 0;
  bool written = false;
  bool ready = false;

  Workspace() {
    dir = std::filesystem::temp_directory_path() /
          ("ovidrax_tool_bench_" + std::to_string(static_cast<long long>(::getpid())));
    std::filesystem::create_directories(dir);
    clip = (dir / "clip.y4m").string();
    frames = ClipFrames();
  }
  // The clip, written at the first benchmark that needs it.
  bool HaveClip() {
    if (!written) ready = WriteClip();
    written = true;
    return ready;
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // The window moves 4 pixels right and 1 down per frame across seeding.jpg (5312x2988).
  bool WriteClip() {
    std::FILE* out = std::fopen(clip.c_str(), "wb");
    if (out == nullptr) return false;
    const std::string header = "YUV4MPEG2 W" + std::to_string(kWidth) + " H" +
                               std::to_string(kHeight) + " F25:1 Ip A1:1 C422\n";
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    std::vector<std::uint8_t> planar(PlanarSize(ChromaLayout::k422, kWidth, kHeight));
    for (int i = 0; ok && i < frames; ++i) {
      const std::vector<std::uint8_t> yuy2 =
          MediaYuy2Frame("seeding.jpg", 200 + 4 * (i % 700), 300 + i % 700, kWidth, kHeight);
      if (yuy2.empty()) {
        ok = false;
        break;
      }
      Yuy2ToPlanar(yuy2.data(), ChromaLayout::k422, kWidth, kHeight, planar.data());
      ok = std::fwrite("FRAME\n", 1, 6, out) == 6 &&
           std::fwrite(planar.data(), 1, planar.size(), out) == planar.size();
    }
    ok = std::fclose(out) == 0 && ok;
    clip_bytes = ok ? std::filesystem::file_size(clip) : 0;
    return ok;
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
};

Workspace& Files() {
  static Workspace workspace;
  return workspace;
}

int AllCores() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string Tool() {
  return OVIDRAX_TOOL_PROGRAM;
}

// The AVI file of a mode, made once (outside any timing) for the decode benchmarks.
std::string CodedClip(bool motion) {
  const std::string avi = Files().Path(motion ? "motion.avi" : "key.avi");
  if (!std::filesystem::exists(avi)) {
    const std::string command = Tool() + " encode " + Files().clip + " " + avi + " --quiet" +
                                (motion ? " --motion" : " --motion=0");
    if (std::system(command.c_str()) != 0) return "";
  }
  return avi;
}

void Report(benchmark::State& state, const std::string& label) {
  const Workspace& w = Files();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(w.frames) * state.iterations(),
                                             benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(w.clip_bytes) * state.iterations());
  state.SetLabel(label);
}

bool Run(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError(("failed: " + command).c_str());
    return false;
  }
  return true;
}

void BM_Cat(benchmark::State& state) {
  const Workspace& w = Files();
  if (!Files().HaveClip()) return state.SkipWithError("could not write the clip (media or disk)");
  const bool to_file = state.range(0) != 0;
  const std::string command =
      "cat " + w.clip + " > " + (to_file ? w.Path("copy.y4m") : std::string("/dev/null"));
  for (auto _ : state)
    if (!Run(state, command)) return;
  Report(state, to_file ? "cat clip.y4m > file" : "cat clip.y4m > /dev/null");
}

// range(0): threads (0 for all cores); range(1): inter-frame coding.
void BM_Encode(benchmark::State& state) {
  const Workspace& w = Files();
  if (!Files().HaveClip()) return state.SkipWithError("could not write the clip (media or disk)");
  const int threads = state.range(0) == 0 ? AllCores() : static_cast<int>(state.range(0));
  const bool motion = state.range(1) != 0;
  const std::string command = Tool() + " encode " + w.clip + " " + w.Path("timed.avi") +
                              " --force --quiet --threads " + std::to_string(threads) +
                              (motion ? " --motion" : " --motion=0");
  for (auto _ : state)
    if (!Run(state, command)) return;
  Report(state, std::to_string(threads) + " thread" + (threads == 1 ? "" : "s") +
                    (motion ? ", motion" : ", key frames only"));
}

void BM_Decode(benchmark::State& state) {
  const Workspace& w = Files();
  if (!Files().HaveClip()) return state.SkipWithError("could not write the clip (media or disk)");
  const int threads = state.range(0) == 0 ? AllCores() : static_cast<int>(state.range(0));
  const bool motion = state.range(1) != 0;
  const std::string avi = CodedClip(motion);
  if (avi.empty()) return state.SkipWithError("could not encode the clip");
  const std::string command = Tool() + " decode " + avi + " " + w.Path("decoded.y4m") +
                              " --force --quiet --threads " + std::to_string(threads);
  for (auto _ : state)
    if (!Run(state, command)) return;
  Report(state, std::to_string(threads) + " thread" + (threads == 1 ? "" : "s") +
                    (motion ? ", motion" : ", key frames only"));
}

void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads", "motion"});
  for (int motion : {0, 1})
    for (int threads : {1, 0}) b->Args({threads, motion});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

// Noise planes of 4:2:2 frame i: the same bytes for the same i.
void NoiseFrame(int i, std::vector<std::uint8_t>& planar) {
  std::uint64_t state = 0x9e3779b97f4a7c15ull * static_cast<std::uint64_t>(i + 1);
  for (std::size_t at = 0; at + 8 <= planar.size(); at += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(&planar[at], &state, 8);
  }
}

void BM_FilePast4GiB(benchmark::State& state) {
  constexpr int kFrames = 600;  // noise codes to about 8.7 MB a frame at 1920x1080: 4.9 GiB
  const Workspace& w = Files();
  const std::string avi = w.Path("big.avi");
  std::vector<std::uint8_t> planar(PlanarSize(ChromaLayout::k422, kWidth, kHeight));
  for (auto _ : state) {
    const std::string encode = Tool() + " encode - " + avi + " --force --quiet --motion=0";
    std::FILE* pipe = popen(encode.c_str(), "w");
    if (pipe == nullptr) return state.SkipWithError("cannot start the tool");
    const std::string header =
        "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) + " F25:1 C422\n";
    bool sent = std::fwrite(header.data(), 1, header.size(), pipe) == header.size();
    for (int i = 0; sent && i < kFrames; ++i) {
      NoiseFrame(i, planar);
      sent = std::fwrite("FRAME\n", 1, 6, pipe) == 6 &&
             std::fwrite(planar.data(), 1, planar.size(), pipe) == planar.size();
    }
    if (pclose(pipe) != 0 || !sent) return state.SkipWithError("encode failed");
  }
  AviFile file;
  std::string error;
  std::FILE* in = std::fopen(avi.c_str(), "rb");
  const bool read = in != nullptr && ReadAvi(in, file, &error);
  if (in != nullptr) std::fclose(in);
  if (!read) return state.SkipWithError(("not readable: " + error).c_str());
  if (file.file_size <= (4ull << 30) || file.frames.size() != kFrames || !file.problems.empty() ||
      file.index_source != AviIndexSource::kOpenDml || file.frames.back().offset <= (4ull << 30))
    return state.SkipWithError("the file is not a sound OpenDML file past 4 GiB");
  if (std::system((Tool() + " verify " + avi + " --quiet").c_str()) != 0)
    return state.SkipWithError("ovidrax verify failed");
  const std::string tail = w.Path("tail.y4m");
  if (std::system(
          (Tool() + " decode " + avi + " " + tail + " --frames 590- --force --quiet").c_str()) != 0)
    return state.SkipWithError("decoding the last frames failed");
  std::FILE* back = std::fopen(tail.c_str(), "rb");
  bool same = back != nullptr;
  std::vector<std::uint8_t> decoded(planar.size());
  char line[256];
  same = same && std::fgets(line, sizeof line, back) != nullptr;
  for (int i = kFrames - 10; same && i < kFrames; ++i) {
    NoiseFrame(i, planar);
    same = std::fread(line, 1, 6, back) == 6 &&
           std::fread(decoded.data(), 1, decoded.size(), back) == decoded.size() &&
           decoded == planar;
  }
  if (back != nullptr) std::fclose(back);
  std::filesystem::remove(avi);
  if (!same) return state.SkipWithError("the last frames do not decode to the pictures sent");
  state.counters["file_GiB"] = static_cast<double>(file.file_size) / (1ull << 30);
  state.counters["segments"] = file.riff_segments;
  state.SetLabel("600 noise frames 1920x1080 through a pipe; read back, verified, tail decoded");
}

BENCHMARK(BM_Cat)
    ->ArgName("to_file")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_Encode)->Apply(Arguments);
BENCHMARK(BM_Decode)->Apply(Arguments);
// Minutes and 5 GB of disk: registered only when OVIDRAX_TOOL_BENCH_PAST_4GIB=1.
const benchmark::internal::Benchmark* const past_4gib =
    std::getenv("OVIDRAX_TOOL_BENCH_PAST_4GIB") != nullptr &&
            std::string(std::getenv("OVIDRAX_TOOL_BENCH_PAST_4GIB")) == "1"
        ? benchmark::RegisterBenchmark("BM_FilePast4GiB", BM_FilePast4GiB)
              ->Unit(benchmark::kSecond)
              ->UseRealTime()
              ->Iterations(1)
        : nullptr;

}  // namespace
