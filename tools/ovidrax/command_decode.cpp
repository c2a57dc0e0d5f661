// ovidrax decode IN.avi OUT
#include <cstdio>

#include "formats/avi/avi_reader.h"
#include "formats/io/file_io.h"
#include "formats/pictures/picture_sink.h"
#include "host/settings_override.h"
#include "tools/ovidrax/commands.h"
#include "tools/ovidrax/options.h"
#include "tools/ovidrax/progress.h"
#include "tools/pipeline/parallel_decode.h"

namespace {

constexpr char kUsage[] =
    "usage: ovidrax decode IN.avi OUT [options]\n"
    "Decompresses an AVI file's video stream.\n"
    "OUT: .y4m (4:2:2, or 4:2:0 again when the clip came from 4:2:0, with the source's header\n"
    "     fields), .yuy2 or .uyvy (raw packed 4:2:2), .rgb (raw RGB24 rows) or .ppm (a PPM\n"
    "     stream, one image after another); - writes a YUV4MPEG2 stream to standard output\n"
    "     (pipe it into a player).\n"
    "  --frames A-B    decode frames A to B (from 0, inclusive; A- to the end); decoding starts\n"
    "                  at the key frame at or before A\n"
    "  --format KIND   y4m, yuy2, uyvy, rgb24 or ppm, instead of the file name's extension\n"
    "  --threads N     worker threads (default: all cores)\n"
    "  --memory MB     bound on pictures and buffers (default 256)\n"
    "  --force         overwrite an existing output\n"
    "  --quiet         no summary line\n";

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
  if (p.values.count("--threads") && !ParseCount(p.values["--threads"], &threads_value))
    return ReportError("bad --threads");
  PictureKind kind;
  StreamKind stream_kind;
  if (!SinkPictureKind(format, out_path, &kind, &stream_kind, &error)) return ReportError(error);
  if (!p.values.count("--force") && out_path != "-" && PathExists(out_path))
    return ReportError(out_path + ": already exists (use --force to overwrite)");
  if (out_path == "-" && IsTerminal(stdout))
    return ReportError("standard output is a terminal: pipe it into a player, or name a file");

  AviFile file;
  std::FILE* in = OpenAvi(in_path, file, &error);
  if (in == nullptr) return ReportError(error);
  if (!file.problems.empty()) {
    std::fclose(in);
    return ReportError(in_path + ": damaged: " + file.problems.front() +
                       " (ovidrax verify reports what can still be read)");
  }
  if (file.frames.empty()) {
    std::fclose(in);
    return ReportError(in_path + ": the video stream holds no frames");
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
                DecodeSourceDescription(file.video.source_description), sink, &error)) {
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
  std::string damage;
  const bool ok = RunParallelDecode(
      request,
      [&](const DecodedFrame& f) {
        if (f.verdict != FrameVerdict::kOk) {
          damage = "frame " + std::to_string(f.index) + " " + VerdictText(f.verdict);
          return false;
        }
        if (f.index < first) return true;
        if (!WriteSinkFrame(sink, f.picture, &write_error)) return false;
        AdvanceProgress(progress, sink.codec_picture_size, f.coded_size);
        return true;
      },
      &error);
  FinishProgress(progress);
  RemoveSettingsOverride();
  std::fclose(in);
  if (!ok) {
    AbandonSink(sink);
    return ReportError(!damage.empty()        ? in_path + ": " + damage
                       : !write_error.empty() ? write_error
                                              : error);
  }
  if (!CommitSink(sink, &error)) {
    AbandonSink(sink);
    return ReportError(error);
  }
  const double seconds = ElapsedSeconds(progress);
  if (!p.values.count("--quiet")) {
    std::fprintf(stderr, "ovidrax: %s: %llu frames, %.1f fps, %.1f MB/s\n",
                 out_path == "-" ? "standard output" : out_path.c_str(),
                 static_cast<unsigned long long>(progress.frames),
                 seconds > 0 ? static_cast<double>(progress.frames) / seconds : 0.0,
                 seconds > 0 ? static_cast<double>(progress.picture_bytes) / 1e6 / seconds : 0.0);
  }
  return 0;
}
