// ovidrax decode IN.avi OUT
#include <cstdio>

#include "formats/avi/avi_reader.h"
#include "formats/io/file_io.h"
#include "formats/pictures/picture_sink.h"
#include "host/settings_override.h"
#include "platform/interruption.h"
#include "tools/ovidrax/commands.h"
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
    "  --force         overwrite an existing output\n"
    "  --quiet         no summary line\n"
    "A damaged file is decoded as far as it can be read: frames that cannot be decoded, and\n"
    "the delta frames after them up to the next key frame, are skipped and named, and the exit\n"
    "status is 3. Ctrl-C abandons the output (exit status 130). Exit status: 0 done, 1 failed,\n"
    "141 standard output closed by its reader.\n";

}  // namespace

int RunDecode(const std::vector<std::string>& args) {
  ParsedArguments p;
  std::string error;
  if (!ParseArguments(args, {"--frames", "--format", "--threads", "--memory"},
                      {"--force", "--quiet", "--help"}, &p, &error))
    return ReportError(error + " (see ovidrax decode --help)");
  if (p.values.count("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (p.positional.size() != 2) return ReportError("decode needs IN.avi and OUT (see --help)");
  const std::string in_path = p.positional[0], out_path = p.positional[1];
  const std::string format = p.values.count("--format") ? p.values["--format"] : "";
  std::uint64_t first = 0, last = UINT64_MAX, memory_mb = kDefaultMemoryMb, threads_value = 0;
  if (p.values.count("--frames") && !ParseRange(p.values["--frames"], &first, &last))
    return ReportError("bad --frames '" + p.values["--frames"] + "' (A-B, A- or A)");
  if (p.values.count("--memory") &&
      (!ParseCount(p.values["--memory"], &memory_mb) || memory_mb == 0))
    return ReportError("bad --memory");
  if (p.values.count("--threads") && !ParseThreads(p.values["--threads"], &threads_value, &error))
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
  // The codec's threads per frame are set for the run's sessions.
  if (!InstallSettingsOverride({}, &error)) {
    std::fclose(in);
    AbandonSink(sink);
    return ReportError(error);
  }

  Progress progress;
  StartProgress(progress, last - first + 1, !p.values.count("--quiet"));
  std::string write_error;
  // A frame that cannot be decoded breaks its delta chain: the frames after it up to the next
  // key frame would decode against a wrong picture, so they are skipped with it.
  std::uint64_t skipped = 0;
  std::string skipped_text;
  bool chain_broken = false;
  const bool ok = RunParallelDecode(
      request,
      [&](const DecodedFrame& f) {
        if (StopSignal() != 0) return false;
        if (file.frames[f.index].keyframe) chain_broken = false;
        if (f.verdict != FrameVerdict::kOk) {
          if (f.index >= first && skipped_text.empty())
            skipped_text = "frame " + std::to_string(f.index) + " " + VerdictText(f.verdict);
          chain_broken = true;
        }
        if (f.index < first) return true;
        if (chain_broken) {
          ++skipped;
          return true;
        }
        if (!WriteSinkFrame(sink, f.picture, &write_error)) return false;
        AdvanceProgress(progress, sink.codec_picture_size, f.coded_size);
        return true;
      },
      &error);
  FinishProgress(progress);
  RemoveSettingsOverride();
  std::fclose(in);
  if (ok && progress.frames == 0 && skipped > 0) {
    AbandonSink(sink);
    return ReportError(in_path + ": no frame could be decoded (" + skipped_text + ")");
  }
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
  if (skipped > 0)
    std::fprintf(stderr,
                 "ovidrax: %s: skipped %llu frames that could not be decoded or depend on one "
                 "(first: %s)\n",
                 out_path == "-" ? "standard output" : out_path.c_str(),
                 static_cast<unsigned long long>(skipped), skipped_text.c_str());
  if (!p.values.count("--quiet")) {
    std::fprintf(stderr, "ovidrax: %s: %llu frames, %.1f fps, %.1f MB/s\n",
                 out_path == "-" ? "standard output" : out_path.c_str(),
                 static_cast<unsigned long long>(progress.frames),
                 seconds > 0 ? static_cast<double>(progress.frames) / seconds : 0.0,
                 seconds > 0 ? static_cast<double>(progress.picture_bytes) / 1e6 / seconds : 0.0);
  }
  if (skipped > 0 || !file.problems.empty()) return kExitCutShort;
  return kExitDone;
}
