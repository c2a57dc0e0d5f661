// SPDX-License-Identifier: BSD-2-Clause
// ovidrax decode IN.avi OUT
#include <cstdio>
#include <optional>

#include "formats/avi/avi_reader.h"
#include "formats/io/file_io.h"
#include "formats/pictures/picture_sink.h"
#include "host/settings_override.h"
#include "platform/interruption.h"
#include "tools/ovidrax/avi_input.h"
#include "tools/ovidrax/commands.h"
#include "tools/ovidrax/frame_check.h"
#include "tools/ovidrax/options.h"
#include "tools/ovidrax/progress.h"
#include "tools/ovidrax/scope_exit.h"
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

// What the command line asks for.
struct DecodeCommand {
  std::string in_path, out_path;
  std::string format;  // --format, empty for the output name's extension
  std::uint64_t first = 0, last = UINT64_MAX;
  std::uint64_t memory_mb = kDefaultMemoryMb;
  std::uint64_t threads = 0;  // 0: all cores
  bool check = false, force = false, quiet = false;
  PictureKind kind = PictureKind::kYuy2;  // what the output takes from the codec
};

// Reads the command line into command; an exit status when the run ends here (--help, or a
// mistake, reported).
std::optional<int> ReadDecodeCommand(const std::vector<std::string>& args, DecodeCommand& command) {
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
  command.in_path = p.positional[0];
  command.out_path = p.positional[1];
  if (p.values.count("--format")) command.format = p.values["--format"];
  if (!ReadFramesOption(p, &command.first, &command.last, &error) ||
      !ReadMemoryOption(p, &command.memory_mb, &error) ||
      !ReadThreadsOption(p, &command.threads, &error))
    return ReportError(error);
  command.check = p.values.count("--check") != 0;
  command.force = p.values.count("--force") != 0;
  command.quiet = p.values.count("--quiet") != 0;
  if (KindOfPath(command.out_path) == PathKind::kDirectory)
    return ReportError(FolderOutputError(command.out_path));
  StreamKind stream_kind;
  if (!SinkPictureKind(command.format, command.out_path, &command.kind, &stream_kind, &error))
    return ReportError(error);
  if (command.out_path == "-" && IsTerminal(stdout))
    return ReportError("standard output is a terminal: pipe it into a player, or name a file");
  return std::nullopt;
}

// Names the damage the file's reading found, and says whether the frames asked for can be
// decoded at all: an exit status when they cannot (reported). Sets command.last to the file's
// last frame at most.
std::optional<int> CheckDecodableFile(const AviFile& file, DecodeCommand& command) {
  const std::string& in_path = command.in_path;
  for (const std::string& problem : file.problems)
    std::fprintf(stderr, "ovidrax: %s: damaged: %s\n", in_path.c_str(), problem.c_str());
  if (file.frames.empty()) return ReportError(in_path + ": the video stream holds no frames");
  if (const std::string damage = FramesTooShortForPicture(file); !damage.empty())
    return ReportError(in_path + ": damaged: " + damage);
  if (command.first >= file.frames.size())
    return ReportError("--frames starts at " + std::to_string(command.first) + ", the file has " +
                       std::to_string(file.frames.size()) + " frames");
  command.last = std::min<std::uint64_t>(command.last, file.frames.size() - 1);
  return std::nullopt;
}

// Takes the decoded frames in order and writes frames first.. to the sink (the frames before
// first are the lead-in from the key frame). A damaged frame breaks its delta chain: the frames
// after it up to the next key frame would decode against a wrong picture. Each of them goes out
// as a black picture, so every frame keeps its place; the damaged ones are named. A stop signal,
// or a write that fails (write_error), ends the run.
struct DecodedFrameWriter {
  const AviFile& file;
  const DecodeCommand& command;
  PictureSink& sink;
  Progress& progress;
  std::uint64_t damaged = 0, blanked = 0;
  std::vector<std::uint8_t> black;  // made at the first blanked frame
  bool chain_broken = false;
  std::string write_error;

  DecodedFrameWriter(const AviFile& f, const DecodeCommand& c, PictureSink& s, Progress& p)
      : file(f), command(c), sink(s), progress(p) {}

  bool Take(const DecodedFrame& f) {
    if (StopSignal() != 0) return false;
    if (FrameAt(file.frames, f.index).keyframe) chain_broken = false;
    if (f.verdict != FrameVerdict::kOk) {
      if (f.index >= command.first) {
        ++damaged;
        FinishProgress(progress);
        std::fprintf(stderr, "ovidrax: %s: frame %llu: %s\n", command.in_path.c_str(),
                     static_cast<unsigned long long>(f.index), VerdictText(f.verdict));
      }
      chain_broken = true;
    }
    if (f.index < command.first) return true;
    if (!chain_broken) {
      if (!WriteSinkFrame(sink, f.picture, &write_error)) return false;
    } else {
      if (black.empty()) black = BlackPicture(command.kind, sink.codec_picture_size);
      ++blanked;
      if (!WriteSinkPicture(sink, black.data(), &write_error)) return false;
    }
    AdvanceProgress(progress, sink.codec_picture_size, f.coded_size);
    return true;
  }
};

// The lines after a finished run: the black frames, and (unless --quiet) the summary.
void ReportDecoded(const DecodeCommand& command, const DecodedFrameWriter& writer,
                   const Progress& progress) {
  const std::string& out_path = command.out_path;
  const double seconds = ElapsedSeconds(progress);
  if (writer.blanked > 0)
    std::fprintf(stderr,
                 "ovidrax: %s: %llu of %s black (%s%s); the output is not the file's true "
                 "content\n",
                 out_path == "-" ? "standard output" : out_path.c_str(),
                 static_cast<unsigned long long>(writer.blanked),
                 CountText(progress.frames, "frame is", "frames are").c_str(),
                 CountText(writer.damaged, "damaged frame", "damaged frames").c_str(),
                 writer.blanked > writer.damaged ? ", the others delta frames after them" : "");
  if (!command.quiet) {
    std::fprintf(stderr, "ovidrax: %s: %s, %.1f fps, %.1f MB/s\n",
                 out_path == "-" ? "standard output" : out_path.c_str(),
                 CountText(progress.frames, "frame", "frames").c_str(),
                 seconds > 0 ? static_cast<double>(progress.frames) / seconds : 0.0,
                 seconds > 0 ? static_cast<double>(progress.picture_bytes) / 1e6 / seconds : 0.0);
  }
}

}  // namespace

int RunDecode(const std::vector<std::string>& args) {
  DecodeCommand command;
  if (const std::optional<int> status = ReadDecodeCommand(args, command)) return *status;
  const std::string& in_path = command.in_path;
  const std::string& out_path = command.out_path;
  std::string error;

  AviFile file;
  std::FILE* in = OpenCodedAvi("decode", in_path, command.memory_mb << 20, file, &error);
  if (in == nullptr) return ReportError(error);
  // The input, the settings override and the uncommitted output end with the run, before the
  // output is committed; on every other way out, here.
  ScopeExit close_input([&] { std::fclose(in); });
  if (const std::optional<int> status = CheckDecodableFile(file, command)) return *status;

  DecodeRequest request;
  request.input = in;
  request.file = &file;
  request.first = DecodeStart(file.frames, command.first);
  request.last = command.last;
  request.picture = command.kind;
  request.threads = ThreadCount(command.threads);
  request.byte_budget = command.memory_mb << 20;
  if (!NegotiateDecompressedFormat(file.video.format, command.kind, &request.output, &error))
    return ReportError(in_path + ": " + error);
  PictureSink sink;
  if (!OpenSink(out_path, command.format, command.force, file.video.width, file.video.height,
                file.video.rate, file.video.scale,
                DecodeSourceDescription(file.video.source_description),
                command.last - command.first + 1, sink, &error))
    return ReportError(error);
  ScopeExit abandon_sink([&] { AbandonSink(sink); });

  // The workers rearrange the pictures into the sink's layout; this thread only writes them.
  if (sink.kind != StreamKind::kYuy2) {
    request.arrange = [&sink](const std::uint8_t* picture, std::uint8_t* frame) {
      ArrangeSinkPicture(sink, picture, frame);
    };
    request.arranged_size = SinkFrameSize(sink);
  }
  if (command.check && request.picture != PictureKind::kYuy2)
    return ReportError(
        "--check needs a YUV output (y4m, yuy2 or uyvy): the check codes YUY2 "
        "pictures again; verify checks any clip");
  if (command.check && !AddRecodeCheck(request, &error)) return ReportError(in_path + ": " + error);
  // The codec's threads per frame are set for the run's sessions (and the check's coding).
  if (!InstallSettingsOverride(command.check ? kRecodeSettings : SettingsOverride{}, &error))
    return ReportError(error);
  ScopeExit remove_override([] { RemoveSettingsOverride(); });

  Progress progress;
  StartProgress(progress, command.last - command.first + 1, !command.quiet);
  DecodedFrameWriter writer(file, command, sink, progress);
  const bool ok = RunParallelDecode(
      request, [&writer](const DecodedFrame& f) { return writer.Take(f); }, &error);
  FinishProgress(progress);
  remove_override.Now();
  close_input.Now();
  // A stop abandons the output: the file it comes from is still there.
  if (StopSignal() != 0) {
    abandon_sink.Now();
    ReportError(out_path + ": " + StopText(StopSignal()) + "; nothing written");
    return kExitSignalBase + StopSignal();
  }
  if (!ok || !CommitSink(sink, &error)) {
    abandon_sink.Now();
    if (WriteFoundClosedPipe()) return kExitClosedPipe;
    return ReportError(!writer.write_error.empty() ? writer.write_error : error);
  }
  abandon_sink.Dismiss();
  ReportDecoded(command, writer, progress);
  if (writer.blanked > 0 || !file.problems.empty()) return kExitCutShort;
  return kExitDone;
}
