// SPDX-License-Identifier: BSD-2-Clause
// The ovidrax tool as a whole, run as its own process on two YUV4MPEG2 clips of 300 frames (a
// window panning across a photograph, so every frame moves): 1920x1080 4:2:2 and 640x480 4:2:0.
// Encode and decode to y4m with 1, 2, 4 and 8 threads and with all cores, key frames only and
// with inter-frame coding, beside cat of the big clip (to /dev/null and to a file); and the
// 1080p key-frame runs at all cores under several --memory bounds; the 1080p decodes also to
// standard output into the null device, and the 1080p key-frame encodes into it (output:1), where
// nothing but the tool is timed, not the file system's writes. Counters:
// frames per second, the speed-up over one thread of the same run, the tool's peak resident memory
// (MB), and bytes per second of the raw clip.
//
// Also, with OVIDRAX_TOOL_BENCH_PAST_4GIB=1: a file past 4 GiB, encoded from a YUV4MPEG2 pipe of
// noise pictures, read back by the reader and checked whole by ovidrax verify, its last frames
// decoded and compared with the pictures sent. BM_NoiseMemory: the peak resident memory of
// inter-frame coding of 1080p noise under --memory bounds.
//
// The clip (1.2 GB) and the files made from it live in a temporary folder, removed at the end.
// Usage: build/bench/ovidrax_tool_bench [--benchmark_filter=...]; OVIDRAX_TOOL_BENCH_FRAMES=N
// sets the clip length; OVIDRAX_TOOL_BENCH_NULL=PATH names the null device to use;
// OVIDRAX_TOOL_BENCH_DIR=FOLDER works in FOLDER and keeps it (the clips are written once and reused
// by later runs); OVIDRAX_TOOL_BENCH_PROGRAM=PATH runs another build of the tool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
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

struct ClipShape {
  const char* name;
  std::int32_t width, height;
  ChromaLayout layout;
  const char* tag;
};

constexpr ClipShape kClips[] = {{"1080p 4:2:2", kWidth, kHeight, ChromaLayout::k422, "C422"},
                                {"640x480 4:2:0", 640, 480, ChromaLayout::k420, "C420jpeg"}};

struct Workspace {
  std::filesystem::path dir;
  std::string clips[2];  // the YUV4MPEG2 clips of kClips
  std::uint64_t clip_bytes[2] = {0, 0};
  int frames = 0;
  bool written[2] = {false, false};
  bool ready[2] = {false, false};

  bool keep = false;  // a folder named by OVIDRAX_TOOL_BENCH_DIR: kept, and its clips reused

  Workspace() {
    const char* named = std::getenv("OVIDRAX_TOOL_BENCH_DIR");
    keep = named != nullptr && *named != '\0';
    dir = keep ? std::filesystem::path(named)
               : std::filesystem::temp_directory_path() /
                     ("ovidrax_tool_bench_" + std::to_string(static_cast<long long>(::getpid())));
    std::filesystem::create_directories(dir);
    for (int c = 0; c < 2; ++c) clips[c] = (dir / ("clip" + std::to_string(c) + ".y4m")).string();
    frames = ClipFrames();
  }
  // The clip, written at the first benchmark that needs it.
  bool HaveClip(int c) {
    if (!written[c] && keep && std::filesystem::exists(clips[c])) {
      clip_bytes[c] = std::filesystem::file_size(clips[c]);
      written[c] = ready[c] = true;
    }
    if (!written[c]) ready[c] = WriteClip(c);
    written[c] = true;
    return ready[c];
  }
  ~Workspace() {
    std::error_code ignored;
    if (!keep) std::filesystem::remove_all(dir, ignored);
  }

  // The window moves 4 pixels right and 1 down per frame across seeding.jpg (5312x2988).
  bool WriteClip(int c) {
    const ClipShape& shape = kClips[c];
    std::FILE* out = std::fopen(clips[c].c_str(), "wb");
    if (out == nullptr) return false;
    const std::string header = "YUV4MPEG2 W" + std::to_string(shape.width) + " H" +
                               std::to_string(shape.height) + " F25:1 Ip A1:1 " + shape.tag + "\n";
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    const auto w = static_cast<std::uint32_t>(shape.width);
    const auto h = static_cast<std::uint32_t>(shape.height);
    std::vector<std::uint8_t> planar(PlanarSize(shape.layout, w, h));
    for (int i = 0; ok && i < frames; ++i) {
      const std::vector<std::uint8_t> yuy2 = MediaYuy2Frame(
          "seeding.jpg", 200 + 4 * (i % 700), 300 + i % 700, shape.width, shape.height);
      if (yuy2.empty()) {
        ok = false;
        break;
      }
      Yuy2ToPlanar(yuy2.data(), shape.layout, w, h, planar.data());
      ok = std::fwrite("FRAME\n", 1, 6, out) == 6 &&
           std::fwrite(planar.data(), 1, planar.size(), out) == planar.size();
    }
    ok = std::fclose(out) == 0 && ok;
    clip_bytes[c] = ok ? std::filesystem::file_size(clips[c]) : 0;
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

// The tool under test; OVIDRAX_TOOL_BENCH_PROGRAM names another build of it, for comparisons.
std::string Tool() {
  const char* other = std::getenv("OVIDRAX_TOOL_BENCH_PROGRAM");
  return other != nullptr && *other != '\0' ? other : OVIDRAX_TOOL_PROGRAM;
}

// The high-water mark of a live process's resident memory in kB (VmHWM), 0 when unknown.
std::uint64_t PeakResidentKb(pid_t pid) {
  std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (status == nullptr) return 0;
  char line[256];
  std::uint64_t kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtoull(line + 6, nullptr, 10);
  std::fclose(status);
  return kb;
}

// The null device: /dev/null, or the character device OVIDRAX_TOOL_BENCH_NULL names (one made
// with mknod PATH c 1 3 where something has replaced /dev/null).
std::string NullDevice() {
  const char* named = std::getenv("OVIDRAX_TOOL_BENCH_NULL");
  return named != nullptr && *named != '\0' ? named : "/dev/null";
}

// Whether the null device is one: a regular file under that name (left by some program that
// replaced it) would time a file in memory instead.
bool NullIsDevice() {
  struct stat info;
  return stat(NullDevice().c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// Runs a command line (words split at spaces) as a child process, its standard output into
// /dev/null when to_null; its peak resident memory in MB goes to *peak_mb. False when it fails.
// The peak is sampled from /proc while it runs, as the child's ru_maxrss would also count this
// program's own memory at the time of the start.
bool RunChild(const std::string& command, double* peak_mb, bool to_null = false) {
  std::istringstream words(command);
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string null_device = NullDevice();
  if (to_null) posix_spawn_file_actions_addopen(&actions, 1, null_device.c_str(), O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  std::uint64_t peak_kb = 0;
  for (;;) {
    peak_kb = std::max(peak_kb, PeakResidentKb(pid));
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    usleep(2000);
  }
  *peak_mb = static_cast<double>(peak_kb) / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The AVI file of a clip and mode, made once (outside any timing) for the decode benchmarks.
std::string CodedClip(int clip, bool motion) {
  const std::string avi =
      Files().Path("clip" + std::to_string(clip) + (motion ? "_motion.avi" : "_key.avi"));
  if (!std::filesystem::exists(avi)) {
    const std::string command = Tool() + " encode " + Files().clips[clip] + " " + avi + " --quiet" +
                                (motion ? " --motion" : " --motion=0");
    if (std::system(command.c_str()) != 0) return "";
  }
  return avi;
}

// The one-thread speed of each run, for the speed-ups of the runs with more threads.
std::map<std::string, double>& OneThreadFps() {
  static std::map<std::string, double> fps;
  return fps;
}

void Report(benchmark::State& state, int clip, std::uint64_t bytes, const std::string& run,
            int threads, double peak_mb, double seconds) {
  const Workspace& w = Files();
  const double fps = seconds > 0 ? static_cast<double>(w.frames) / seconds : 0;
  state.counters["fps"] = fps;
  state.counters["peak_MB"] = peak_mb;
  if (threads == 1) OneThreadFps()[run] = fps;
  const auto one = OneThreadFps().find(run);
  if (one != OneThreadFps().end() && one->second > 0) {
    state.counters["speedup"] = fps / one->second;
    state.counters["of_linear"] = fps / one->second / threads;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.SetLabel(std::string(kClips[clip].name) + ", " + run + ", " + std::to_string(threads) +
                 " thread" + (threads == 1 ? "" : "s"));
}

bool Run(benchmark::State& state, const std::string& command, double* peak_mb, bool to_null) {
  if (!RunChild(command, peak_mb, to_null)) {
    state.SkipWithError(("failed: " + command).c_str());
    return false;
  }
  return true;
}

void BM_Cat(benchmark::State& state) {
  const Workspace& w = Files();
  if (!Files().HaveClip(0)) return state.SkipWithError("could not write the clip (media or disk)");
  const bool to_file = state.range(0) != 0;
  if (!to_file && !NullIsDevice())
    return state.SkipWithError((NullDevice() + " is not the null device").c_str());
  const std::string command =
      "cat " + w.clips[0] + " > " + (to_file ? w.Path("copy.y4m") : NullDevice());
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("cat failed");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(w.frames) * state.iterations(),
                                             benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(w.clip_bytes[0]) * state.iterations());
  state.SetLabel(to_file ? "cat clip.y4m > file" : "cat clip.y4m > " + NullDevice());
}

// range(0): clip; range(1): threads (0 for all cores); range(2): inter-frame coding; range(3):
// --memory in MB (0 for the default); range(4): decode (else encode); range(5): a decode to
// standard output into /dev/null (else to a file).
void BM_Tool(benchmark::State& state) {
  const int clip = static_cast<int>(state.range(0));
  const Workspace& w = Files();
  if (!Files().HaveClip(clip)) return state.SkipWithError("could not write the clip");
  const int threads = state.range(1) == 0 ? AllCores() : static_cast<int>(state.range(1));
  const bool motion = state.range(2) != 0;
  const bool decode = state.range(4) != 0;
  const bool to_null = state.range(5) != 0;
  if (to_null && !NullIsDevice())
    return state.SkipWithError((NullDevice() + " is not the null device").c_str());
  std::string command;
  const std::string output = w.Path(decode ? "decoded.y4m" : "timed.avi");
  if (decode) {
    const std::string avi = CodedClip(clip, motion);
    if (avi.empty()) return state.SkipWithError("could not encode the clip");
    command = Tool() + " decode " + avi + " " + (to_null ? "-" : output);
  } else {
    // Into the null device, the AVI file is written straight in (its header and index too).
    command = Tool() + " encode " + w.clips[clip] + " " + (to_null ? NullDevice() : output) +
              (motion ? " --motion" : " --motion=0");
  }
  command += " --force --quiet --threads " + std::to_string(threads);
  if (state.range(3) != 0) command += " --memory " + std::to_string(state.range(3));
  double peak = 0, seconds = 0;
  for (auto _ : state) {
    // The output of the run before is removed untimed: freeing its pages (a tenth of a second
    // for the 540 MB of the big clip's key frames in memory) is the file system's work, done
    // when the new output is renamed over it.
    std::error_code ignored;
    if (!to_null) std::filesystem::remove(output, ignored);
    const auto start = std::chrono::steady_clock::now();
    double this_peak = 0;
    if (!Run(state, command, &this_peak, to_null)) return;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = std::max(peak, this_peak);
  }
  std::string run =
      std::string(decode ? "decode" : "encode") + (motion ? ", motion" : ", key frames only");
  if (state.range(3) != 0) run += ", --memory " + std::to_string(state.range(3));
  if (to_null) run += ", to the null device";
  Report(state, clip, w.clip_bytes[clip], run, threads, peak,
         seconds / static_cast<double>(state.iterations()));
}

void ToolArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"clip", "threads", "motion", "memory", "decode", "output"});
  for (int decode : {0, 1})
    for (int clip : {0, 1})
      for (int motion : {0, 1})
        for (int threads : {1, 2, 4, 8, 0}) b->Args({clip, threads, motion, 0, decode, 0});
  for (int motion : {0, 1})
    for (int threads : {1, 0}) b->Args({0, threads, motion, 0, 1, 1});
  for (int threads : {1, 2, 4, 8, 0}) b->Args({0, threads, 0, 0, 0, 1});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// The 1080p key-frame clip at all cores under memory bounds, for the choice of the default.
void MemoryArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"clip", "threads", "motion", "memory", "decode", "output"});
  for (int decode : {0, 1}) {
    b->Args({0, 1, 0, 64, decode, 0});
    for (int memory : {64, 128, 256, 512, 1024}) b->Args({0, 0, 0, memory, decode, 0});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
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

// 64 frames of 1920x1080 noise (one chain of delta frames, each coding to about twice the
// picture) encoded from a file with --motion under a memory bound: peak_MB against the bound.
// range(0): threads (0 for all cores); range(1): --memory in MB.
void BM_NoiseMemory(benchmark::State& state) {
  constexpr int kFrames = 64;
  const Workspace& w = Files();
  const std::string clip = w.Path("noise.y4m");
  if (!std::filesystem::exists(clip)) {
    std::FILE* out = std::fopen(clip.c_str(), "wb");
    if (out == nullptr) return state.SkipWithError("cannot write the noise clip");
    std::vector<std::uint8_t> planar(PlanarSize(ChromaLayout::k422, kWidth, kHeight));
    const std::string header =
        "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) + " F25:1 C422\n";
    bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    for (int i = 0; written && i < kFrames; ++i) {
      NoiseFrame(i, planar);
      written = std::fwrite("FRAME\n", 1, 6, out) == 6 &&
                std::fwrite(planar.data(), 1, planar.size(), out) == planar.size();
    }
    if (std::fclose(out) != 0 || !written) {
      std::filesystem::remove(clip);
      return state.SkipWithError("cannot write the noise clip");
    }
  }
  const int threads = state.range(0) == 0 ? AllCores() : static_cast<int>(state.range(0));
  const std::string command = Tool() + " encode " + clip + " " + w.Path("noise.avi") +
                              " --motion --force --quiet --threads " + std::to_string(threads) +
                              " --memory " + std::to_string(state.range(1));
  double peak = 0;
  for (auto _ : state) {
    double this_peak = 0;
    if (!Run(state, command, &this_peak, false)) return;
    peak = std::max(peak, this_peak);
  }
  std::filesystem::remove(w.Path("noise.avi"));
  state.counters["peak_MB"] = peak;
  state.counters["bound_MB"] = static_cast<double>(state.range(1));
  state.SetLabel("64 noise frames 1920x1080, motion, --memory " + std::to_string(state.range(1)) +
                 ", " + std::to_string(threads) + " thread" + (threads == 1 ? "" : "s"));
}

BENCHMARK(BM_Cat)
    ->ArgName("to_file")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_Tool)->Name("BM_Tool")->Apply(ToolArguments);
BENCHMARK(BM_Tool)->Name("BM_Memory")->Apply(MemoryArguments);
BENCHMARK(BM_NoiseMemory)
    ->ArgNames({"threads", "memory"})
    ->ArgsProduct({{1, 0}, {128, 256, 512}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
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
