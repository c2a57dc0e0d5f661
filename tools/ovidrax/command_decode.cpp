// SPDX-License-Identifier: BSD-2-Clause
// ovidrax decode IN.avi OUT
#include <cstdio>

#include "formats/avi/avi_reader.h"
#include "formats/io/file_io.h"
#include "formats/pictures/picture_sink.h"
#include "host/settings_override.h"
#include "platform/interruption.h"
#include "tools/ovidrax/avi_input.h"
#include "tools/ovidrax/commands.h"
#include "tools/ovidrax/frame_check.h"
#include "tools/ovidrax/key_schedule.h"
#include "tools/ovidrax/options.h"
#include "tools/ovidrax/progress.h"
#include "tools/pipeline/decode_plan.h"
#include "tools/pipeline/parallel_decode.h"

namespace {

constexpr char kUsage[] =
    "usage: ovidrax decode IN.avi OUT [options]\n"
    "Decompresses an AVI file's video stream.\n"
    "OUT: .y4m (4:2:2, or 4:2:0 again when the clip came from 4:2:0, with the source's header\n"
    "     fields), .yuy2 or .uyvy (raw packed 4:2:2), .rgb (raw RGB24 rows) or .ppm (a PPM\n"
    "     stream, one image after another); - writes a YUV4MPEG2 stream to standard output\n"
    "     (pipe it into a player). A numbered .ppm pattern (back%04d.ppm) writes one file per\n"
    "     picture, counting from 0. A symbolic link's target, or a device or FIFO, is written.\n"
    "  --frames A-B    decode frames A to B (from 0, inclusive; A- to the end); decoding starts\n"
    "                  at the key frame at or before A\n"
    "  --format KIND   y4m, yuy2, uyvy, rgb24 or ppm, instead of the file name's extension\n"
    "  --threads N     worker threads, 1 to 1024 (default: all cores)\n"
    "  --memory MB     bound on pictures and buffers (default 256)\n"
    "  --check         check every frame fully, as verify does (coded again, it must give the\n"
    "                  stored bytes; YUV outputs only)\n"
    "  --force         overwrite an existing output\n"
    "  --quiet         no summary line\n"
    "Every frame whose data does not end where its codes do (cut short, or data left over), or\n"
    "that the codec refuses (or, with --check, that fails the check), is named on a line of its\n"
    "own; decoding goes on, and it is written as a black picture, with the delta frames after it\n"
    "up to the next key frame, so the output keeps every frame's place. The exit status is then\n"
    "3: the output is not the file's true content. Ctrl-C abandons the output (exit status 130).\n"
    "Exit status: 0 done, 1 failed, 3 damage found, 141 standard output closed by its reader.\n";

// A black picture as the codec delivers it: YUY2 with Y 16 and U, V 128, or RGB zeros.
std::vector<std::uint8_t> BlackPicture(PictureKind kind, std::uint64_t size) {
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(size), 0);
  if (kind == PictureKind::kYuy2)
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = i % 2 == 0 ? 16 : 128;
  return picture;
}

}  // namespace

int RunDecode(const std::vector<std::string>& args) {
  ParsedArguments p;
  std::string error;
  if (!ParseArguments(args, {"--frames", "--format", "--threads", "--memory"},
                      {"--check", "--force", "--quiet", "--help"}, &p, &error))
    return ReportError(error + " (see ovidrax decode --help)");
  if (p.values.count("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (p.positional.size() != 2) return ReportError("decode needs IN.avi and OUT (see --help)");
  const std::string in_path = p.positional[0], out_path = p.positional[1];
  const std::string format = p.values.count("--format") ? p.values["--format"] : "";
  std::uint64_t first = 0, last = UINT64_MAX, memory_mb = kDefaultMemoryMb, threads_value = 0;
  if (!ReadFramesOption(p, &first, &last, &error) || !ReadMemoryOption(p, &memory_mb, &error) ||
      !ReadThreadsOption(p, &threads_value, &error))
    return ReportError(error);
  if (KindOfPath(out_path) == PathKind::kDirectory) return ReportError(FolderOutputError(out_path));
  PictureKind kind;
  StreamKind stream_kind;
  if (!SinkPictureKind(format, out_path, &kind, &stream_kind, &error)) return ReportError(error);
  if (out_path == "-" && IsTerminal(stdout))
    return ReportError("standard output is a terminal: pipe it into a player, or name a file");

  AviFile file;
  std::FILE* in = OpenAvi(in_path, file, &error);
  if (in == nullptr) return ReportError(error);
  if (const std::string foreign = ForeignStreamRefusal("decode", in_path, file); !foreign.empty()) {
    std::fclose(in);
    return ReportError(foreign);
  }
  RestoreKeyFlags(file);
  for (const std::string& problem : file.problems)
    std::fprintf(stderr, "ovidrax: %s: damaged: %s\n", in_path.c_str(), problem.c_str());
  if (file.frames.empty()) {
    std::fclose(in);
    return ReportError(in_path + ": the video stream holds no frames");
  }
  if (const std::string damage = FramesTooShortForPicture(file); !damage.empty()) {
    std::fclose(in);
    return ReportError(in_path + ": damaged: " + damage);
  }
  if (first >= file.frames.size()) {
    std::fclose(in);
    return ReportError("--frames starts at " + std::to_string(first) + ", the file has " +
                       std::to_string(file.frames.size()) + " frames");
  }
  last = std::min<std::uint64_t>(last, file.frames.size() - 1);

  DecodeRequest request;
  request.input = in;
  request.file = &file;
  request.first = DecodeStart(file.frames, first);
  request.last = last;
  request.picture = kind;
  request.threads = ThreadCount(threads_value);
  request.byte_budget = memory_mb << 20;
  if (!NegotiateDecompressedFormat(file.video.format, kind, &request.output, &error)) {
    std::fclose(in);
    return ReportError(in_path + ": " + error);
  }
  PictureSink sink;
  if (!OpenSink(out_path, format, p.values.count("--force") != 0, file.video.width,
                file.video.height, file.video.rate, file.video.scale,
                DecodeSourceDescription(file.video.source_description), last - first + 1, sink,
                &error)) {
    std::fclose(in);
    return ReportError(error);
  }

  // The workers rearrange the pictures into the sink's layout; this thread only writes them.
  if (sink.kind != StreamKind::kYuy2) {
    request.arrange = [&sink](const std::uint8_t* picture, std::uint8_t* frame) {
      ArrangeSinkPicture(sink, picture, frame);
    };
    request.arranged_size = SinkFrameSize(sink);
  }
  const bool check = p.values.count("--check") != 0;
  if (check && request.picture != PictureKind::kYuy2) {
    std::fclose(in);
    AbandonSink(sink);
    return ReportError(
        "--check needs a YUV output (y4m, yuy2 or uyvy): the check codes YUY2 "
        "pictures again; verify checks any clip");
  }
  if (check && !PrepareRecodeCheck(request, &error)) {
    std::fclose(in);
    AbandonSink(sink);
    return ReportError(in_path + ": " + error);
  }
  // The codec's threads per frame are set for the run's sessions (and the check's coding).
  if (!InstallSettingsOverride(check ? kRecodeSettings : SettingsOverride{}, &error)) {
    std::fclose(in);
    AbandonSink(sink);
    return ReportError(error);
  }

  Progress progress;
  StartProgress(progress, last - first + 1, !p.values.count("--quiet"));
  std::string write_error;
  // A damaged frame breaks its delta chain: the frames after it up to the next key frame would
  // decode against a wrong picture. Each of them goes out as a black picture, so every frame
  // keeps its place; the damaged ones are named.
  std::uint64_t damaged = 0, blanked = 0;
  std::vector<std::uint8_t> black;
  bool chain_broken = false;
  const bool ok = RunParallelDecode(
      request,
      [&](const DecodedFrame& f) {
        if (StopSignal() != 0) return false;
        if (FrameAt(file.frames, f.index).keyframe) chain_broken = false;
        if (f.verdict != FrameVerdict::kOk) {
          if (f.index >= first) {
            ++damaged;
            FinishProgress(progress);
            std::fprintf(stderr, "ovidrax: %s: frame %llu: %s\n", in_path.c_str(),
                         static_cast<unsigned long long>(f.index), VerdictText(f.verdict));
          }
          chain_broken = true;
        }
        if (f.index < first) return true;
        if (!chain_broken) {
          if (!WriteSinkFrame(sink, f.picture, &write_error)) return false;
        } else {
          if (black.empty()) black = BlackPicture(request.picture, sink.codec_picture_size);
          ++blanked;
          if (!WriteSinkPicture(sink, black.data(), &write_error)) return false;
        }
        AdvanceProgress(progress, sink.codec_picture_size, f.coded_size);
        return true;
      },
      &error);
  FinishProgress(progress);
  RemoveSettingsOverride();
  std::fclose(in);
  // A stop abandons the output: the file it comes from is still there.
  if (StopSignal() != 0) {
    AbandonSink(sink);
    ReportError(out_path + ": " + StopText(StopSignal()) + "; nothing written");
    return kExitSignalBase + StopSignal();
  }
  if (!ok || !CommitSink(sink, &error)) {
    AbandonSink(sink);
    if (WriteFoundClosedPipe()) return kExitClosedPipe;
    return ReportError(!write_error.empty() ? write_error : error);
  }
  const double seconds = ElapsedSeconds(progress);
  if (blanked > 0)
    std::fprintf(stderr,
                 "ovidrax: %s: %llu of %s black (%s%s); the output is not the file's true "
                 "content\n",
                 out_path == "-" ? "standard output" : out_path.c_str(),
                 static_cast<unsigned long long>(blanked),
                 CountText(progress.frames, "frame is", "frames are").c_str(),
                 CountText(damaged, "damaged frame", "damaged frames").c_str(),
                 blanked > damaged ? ", the others delta frames after them" : "");
  if (!p.values.count("--quiet")) {
    std::fprintf(stderr, "ovidrax: %s: %s, %.1f fps, %.1f MB/s\n",
                 out_path == "-" ? "standard output" : out_path.c_str(),
                 CountText(progress.frames, "frame", "frames").c_str(),
                 seconds > 0 ? static_cast<double>(progress.frames) / seconds : 0.0,
                 seconds > 0 ? static_cast<double>(progress.picture_bytes) / 1e6 / seconds : 0.0);
  }
  if (blanked > 0 || !file.problems.empty()) return kExitCutShort;
  return kExitDone;
}
