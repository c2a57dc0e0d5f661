// SPDX-License-Identifier: BSD-2-Clause
// ovidrax encode IN OUT.avi
#include <cstdio>
#include <optional>

#include "formats/avi/avi_writer.h"
#include "formats/avi/video_properties.h"
#include "formats/io/byte_order.h"
#include "formats/io/file_io.h"
#include "host/settings_override.h"
#include "platform/interruption.h"
#include "support/settings.h"
#include "tools/ovidrax/avi_input.h"
#include "tools/ovidrax/commands.h"
#include "tools/ovidrax/options.h"
#include "tools/ovidrax/progress.h"
#include "tools/ovidrax/scope_exit.h"
#include "tools/pipeline/parallel_encode.h"

namespace {

// The text repeats defaults, ranges and exit codes that the code takes from elsewhere, such as
// kDefaultMemoryMb, so a change to one of those has to be made here too.
constexpr char kUsage[] =
    "usage: ovidrax encode IN OUT.avi [options]\n"
    "Compresses pictures into an AVI file (handler OVRX).\n"
    "IN: a YUV4MPEG2 stream (.y4m, or - for standard input), 4:2:2 or 4:2:0 (its chroma\n"
    "    rows doubled; decoding returns the 4:2:0 input exactly); raw YUY2 (.yuy2), UYVY (.uyvy)\n"
    "    or RGB24 rows (.rgb) with --size; 24-bit PPM (.ppm: one file holding the images one\n"
    "    after another, or a numbered pattern such as frame%04d.ppm); an AVI file (.avi, or\n"
    "    any name when it starts as one) of uncompressed YUY2, UYVY, RGB24 or RGB32 frames\n"
    "    (RGB32 is coded as RGB24), or of OVRX (decoded, then coded again with this run's\n"
    "    settings); an AVI's headers give its size and rate.\n"
    "  --size WxH         picture size of raw input (YUV4MPEG2 and PPM give their own)\n"
    "  --rate R           frame rate: N, N/D or a decimal (29.97 is 30000/1001, 23.976\n"
    "                     24000/1001, 59.94 60000/1001; default: the YUV4MPEG2 header's, else 25)\n"
    "  --format KIND      the input's kind instead of its extension: y4m, yuy2, uyvy, rgb24 or\n"
    "                     ppm; or avi: write the AVI file under an OUT name not ending in .avi\n"
    "  --motion[=0|1]     inter-frame coding for this run (default: the codec's setting)\n"
    "  --ensure[=0|1]     keep-the-smaller trial for this run (implies --motion)\n"
    "  --threads N        worker threads, 1 to 1024 (default: all cores)\n"
    "  --memory MB        bound on pictures and buffers (default 256)\n"
    "  --force            overwrite an existing output\n"
    "  --quiet            no summary line\n"
    "OUT.avi: a file (written under a temporary name and renamed when complete), a symbolic\n"
    "link (its target is written), a device such as /dev/null (written straight into), or a\n"
    "pipe, FIFO or socket, - for standard output (the file is finished in the temporary\n"
    "folder and copied into it at the end); a file name not ending in .avi needs --format avi.\n"
    "A first Ctrl-C, or an input ending inside a frame, ends the run with the whole frames so\n"
    "far in a complete AVI file, exit status 130 (143 for SIGTERM) or 3; a second Ctrl-C\n"
    "abandons it. Exit status: 0 done, 1 failed (a mistake in the command line too).\n";

// Leaves value unset when the switch is absent, which lets callers tell "not given" from an
// explicit 0 and fall back to the codec's setting. The bare switch counts as 1: --motion and
// --motion=1 both store 1, --motion=0 stores 0, and --motion=2 is an error.
bool ParseSwitch(const ParsedArguments& p, const char* name, std::optional<int>* value,
                 std::string* error) {
  auto it = p.values.find(name);
  if (it == p.values.end()) return true;
  if (it->second.empty() || it->second == "1") {
    *value = 1;
  } else if (it->second == "0") {
    *value = 0;
  } else {
    *error = std::string(name) + " takes 0 or 1";
    return false;
  }
  return true;
}

// What the command line asks for.
struct EncodeCommand {
  std::string in_path, out_path;
  SourceOptions source;    // how to read the input
  bool avi_named = false;  // --format avi: the output is an AVI file whatever its name
  std::uint64_t memory_mb = kDefaultMemoryMb;
  std::uint64_t segment_limit = kDefaultSegmentLimit;
  std::uint64_t threads = 0;  // 0: all cores
  // Each member stays empty unless its switch was given; OutputVideoFormat and RunEncode then read
  // the codec's own setting instead.
  SettingsOverride settings;  // --motion, --ensure
  bool force = false, quiet = false;
};

// Reads the command line into command; an exit status when the run ends here (--help, or a
// mistake, reported).
std::optional<int> ReadEncodeCommand(const std::vector<std::string>& args, EncodeCommand& command) {
  ParsedArguments p;
  std::string error;
  if (!ParseArguments(args,
                      {"--size", "--rate", "--format", "--threads", "--memory", "--segment-limit"},
                      {"--motion", "--ensure", "--force", "--quiet", "--help"}, &p, &error))
    return ReportError(error + " (see ovidrax encode --help)");
  // Tested before the count of positional arguments, so that --help works without IN and OUT.
  if (p.values.count("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (p.positional.size() != 2) return ReportError("encode needs IN and OUT.avi (see --help)");
  command.in_path = p.positional[0];
  command.out_path = p.positional[1];
  if (command.out_path == "-" && IsTerminal(stdout))
    return ReportError("standard output is a terminal: name a file, or pipe it into a program");

  SourceOptions& so = command.source;
  if (p.values.count("--format")) so.format = p.values["--format"];
  // --format avi names the output's kind: the input's comes from its extension or content.
  command.avi_named = NamesAvi(so.format);
  // Has to be cleared before SourceIsAvi and StreamKindFromName below, which would otherwise take
  // the output's kind for the input's.
  if (command.avi_named) so.format.clear();
  if (!CheckAviOutputName(command.out_path, command.avi_named, &error)) return ReportError(error);
  if (!ReadSizeOption(p, &so.width, &so.height, &error) ||
      !ReadRateOption(p, &so.rate_num, &so.rate_den, &error))
    return ReportError(error);
  if (!ReadMemoryOption(p, &command.memory_mb, &error) ||
      !ReadSegmentLimitOption(p, &command.segment_limit, &error) ||
      !ReadThreadsOption(p, &command.threads, &error))
    return ReportError(error);
  // Megabytes to bytes: the documented default of 256 becomes 268435456.
  so.memory_bytes = command.memory_mb << 20;
  if (!ParseSwitch(p, "--motion", &command.settings.motion, &error) ||
      !ParseSwitch(p, "--ensure", &command.settings.ensure, &error))
    return ReportError(error);
  // For an AVI input the name is not looked up as a stream kind, and in_kind keeps its initial
  // value. The --size test below therefore asks avi_input first, both to decide and to name the
  // kind in its message.
  const bool avi_input = SourceIsAvi(so.format, command.in_path);
  StreamKind in_kind = StreamKind::kY4m;
  if (!avi_input && !StreamKindFromName(so.format, command.in_path, &in_kind, &error))
    return ReportError(error);
  if (p.values.count("--size") &&
      (avi_input || in_kind == StreamKind::kY4m || in_kind == StreamKind::kPpm))
    return ReportError(std::string("--size does not apply to ") +
                       (avi_input ? "avi" : StreamKindName(in_kind)) +
                       " input: its header gives the picture size");
  command.force = p.values.count("--force") != 0;
  command.quiet = p.values.count("--quiet") != 0;
  return std::nullopt;
}

// The video stream's format in the AVI file: the compressed format, the source's size and rate,
// the description of the source (and of the key-frame schedule) and its video properties.
AviVideoFormat OutputVideoFormat(const PictureSource& source, const EncodeRequest& request,
                                 const SettingsOverride& settings) {
  AviVideoFormat format;
  format.width = source.width;
  format.height = source.height;
  format.rate = source.rate_num;
  // Rate over scale is the frame rate as an exact fraction: 29.97 is stored as 30000 over 1001.
  format.scale = source.rate_den;
  format.handler = kFourccOvrx;
  // The stream format is a byte copy of the negotiated header, so NegotiateCompressedFormat must
  // have filled request.compressed before this function is called.
  const auto* header_bytes = reinterpret_cast<const std::uint8_t*>(&request.compressed);
  format.format.assign(header_bytes, header_bytes + sizeof(BITMAPINFOHEADER));
  // An OVRX input is coded again from its YUY2 pictures; its header keeps the kind of source the
  // clip came from, which decides what decoding delivers.
  if (source.avi && source.avi->pixels == AviPixels::kCoded)
    PutU16(&format.format[14], source.avi->coded_bits);
  SourceDescription description = DescribeSource(source);
  // A switch on the command line wins over the codec's setting. The trial matters only when
  // request.motion is set: --motion=0 with no --ensure gives "all" even if the codec's own ensure
  // setting is on, --motion --ensure=0 gives "64", and --ensure gives an empty schedule.
  const bool trial = settings.ensure.value_or(ReadSetting(kEnsure, 0) != 0) != 0;
  description.keys = !request.motion ? "all" : trial ? "" : "64";
  format.source_description = EncodeSourceDescription(description);
  // Header fields carried over from a YUV4MPEG2 source shape the properties; without them only the
  // size and rate do.
  format.video_properties = BuildVideoProperties(
      !description.y4m_fields.empty()
          ? VideoPropertiesFromY4m(source.width, source.height, source.rate_num, source.rate_den,
                                   description.y4m_fields)
          : PlainVideoProperties(source.width, source.height, source.rate_num, source.rate_den));
  return format;
}

// Takes the coded frames in order and adds them to the AVI file; a write that fails
// (write_error) ends the run.
struct CodedFrameWriter {
  // Both are references to RunEncode's locals, which must outlive the run. After it, RunEncode
  // reads the totals from progress and the failure text from write_error.
  AviWriter& writer;
  Progress& progress;
  std::uint64_t picture_size = 0;
  std::uint64_t keyframes = 0;
  std::string write_error;

  CodedFrameWriter(AviWriter& w, Progress& p, std::uint64_t size)
      : writer(w), progress(p), picture_size(size) {}

  bool Take(const CodedFrame& f) {
    // A frame counts towards the key frames and the progress only once it has been added, so the
    // totals match what the file holds.
    if (!AviWriterAddFrame(writer, f.data, f.size, f.keyframe, &write_error)) return false;
    keyframes += f.keyframe ? 1 : 0;
    AdvanceProgress(progress, picture_size, f.size);
    return true;
  }
};

// The lines after a committed run: what a cut kept, and (unless --quiet) the summary.
void ReportEncoded(const EncodeCommand& command, const PictureSource& source,
                   const CodedFrameWriter& frames, const Progress& progress, const std::string& cut,
                   std::uint64_t input_bytes, double seconds) {
  const char* out_path = command.out_path.c_str();
  // Printed even with --quiet, because the file then holds less than the whole input.
  if (!cut.empty()) {
    std::fprintf(stderr, "ovidrax: %s: kept %s; stopped: %s\n", out_path,
                 CountText(progress.frames, "whole frame", "whole frames").c_str(), cut.c_str());
  }
  if (!command.quiet) {
    // The ratio divides by at least 1 and the speeds become 0.0 when no time has passed, so
    // neither divides by zero. For example, 8000000 picture bytes coded into 2000000 give a ratio
    // of 4.00.
    std::fprintf(stderr,
                 "ovidrax: %s: %s (%llu key), %s coded from %s of %s pictures "
                 "(ratio %.2f; input %s), %.1f fps, %.1f MB/s\n",
                 out_path, CountText(progress.frames, "frame", "frames").c_str(),
                 static_cast<unsigned long long>(frames.keyframes),
                 SizeText(progress.coded_bytes).c_str(), SizeText(progress.picture_bytes).c_str(),
                 source.rgb ? "RGB24" : "YUY2",
                 static_cast<double>(progress.picture_bytes) /
                     static_cast<double>(std::max<std::uint64_t>(progress.coded_bytes, 1)),
                 SizeText(input_bytes).c_str(),
                 seconds > 0 ? static_cast<double>(progress.frames) / seconds : 0.0,
                 seconds > 0 ? static_cast<double>(progress.picture_bytes) / 1e6 / seconds : 0.0);
  }
}

}  // namespace

// Sets up input, codec and output in turn, and gives each a ScopeExit so that any early return
// undoes what has been set up so far, the latest first. After the coding run the guards are fired
// by hand in a chosen order: source and override first, then the output is either committed or
// abandoned.
int RunEncode(const std::vector<std::string>& args) {
  EncodeCommand command;
  if (const std::optional<int> status = ReadEncodeCommand(args, command)) return *status;
  const std::string& in_path = command.in_path;
  const std::string& out_path = command.out_path;
  const SettingsOverride& settings = command.settings;
  std::string error;

  // Declared before its guard and before coded_input. On an early return the decompression session
  // therefore ends before the source is closed.
  PictureSource source;
  // The input and the codec's settings override end with the run, before the output is
  // committed; on every other way out, here.
  ScopeExit close_source([&] { CloseSource(source); });
  if (!OpenSource(in_path, command.source, source, &error)) return ReportError(error);
  for (const std::string& problem : source.problems)
    std::fprintf(stderr, "ovidrax: %s: damaged: %s\n", in_path.c_str(), problem.c_str());
  // Installed before AttachCodedInput and NegotiateCompressedFormat, so that all of this run's
  // work with the codec happens under the override.
  if (!InstallSettingsOverride(settings, &error)) return ReportError(error);
  ScopeExit remove_override([] { RemoveSettingsOverride(); });
  CodedInput coded_input;
  if (!AttachCodedInput(source, coded_input, &error)) return ReportError(error);

  EncodeRequest request;
  request.source = &source;
  request.input = PictureHeader(source.width, source.height, source.rgb);
  request.threads = ThreadCount(command.threads);
  request.byte_budget = command.memory_mb << 20;
  // Warm-ups are needed only when the codec makes delta frames.
  request.motion =
      settings.ensure.value_or(0) != 0 ||
      settings.motion.value_or(ReadSetting(kMotion, 0) != 0 || ReadSetting(kEnsure, 0) != 0);
  // Comes before CreateOutput, so a picture format that the codec refuses ends the run with no
  // output created.
  if (!NegotiateCompressedFormat(request.input, &request.compressed, &error))
    return ReportError(error);

  OutputFile out;
  AviWriter writer;
  const AviVideoFormat format = OutputVideoFormat(source, request, settings);
  if (!CreateOutput(out_path, {command.force, true}, out, &error)) return ReportError(error);
  // The output is left uncommitted (nothing under its name) unless the run commits it.
  ScopeExit abandon_output([&] { AbandonOutput(out); });
  if (!AviWriterOpen(writer, out.file, format, command.segment_limit, &error))
    return ReportError(out_path + ": " + error);

  Progress progress;
  StartProgress(progress, source.frames_expected, !command.quiet);
  // picture_size is the uncompressed size of one picture; Take adds it for each frame, which gives
  // the summary's ratio and MB/s.
  CodedFrameWriter frames(writer, progress, source.picture_size);
  const bool ok = RunParallelEncode(
      request, [&frames](const CodedFrame& f) { return frames.Take(f); }, &error);
  FinishProgress(progress);
  // Taken before the AVI file is finished and committed, so the reported speed covers the coding
  // run alone.
  const double seconds = ElapsedSeconds(progress);
  // A stop signal takes precedence over the source's own reason for ending early. An empty cut
  // means that the input was read to its end.
  const std::string cut = StopSignal() != 0 ? StopText(StopSignal()) : source.cut;
  // Copied while the source is still open, for the report after the commit.
  const std::uint64_t input_bytes = source.bytes_read;
  close_source.Now();
  remove_override.Now();
  if (!ok) {
    abandon_output.Now();
    // A failed write left its reason in write_error, without the output's name; any other failure
    // is described by error.
    return ReportError(frames.write_error.empty() ? error : out_path + ": " + frames.write_error);
  }
  // An AVI file without frames is not kept. If the input was cut, the message gives that reason,
  // otherwise it says that the input held no pictures.
  if (progress.frames == 0) {
    abandon_output.Now();
    return ReportError(
        in_path + ": " +
        (cut.empty() ? "no pictures in the input" : cut + ", before the first whole picture"));
  }
  // CommitOutput's reasons name the output already.
  const bool finished = AviWriterFinish(writer, &error);
  // Only a failed finish gets the name put in front. The test below then skips CommitOutput, so
  // error still holds this reason when it is reported.
  if (!finished) error = out_path + ": " + error;
  if (!finished || !CommitOutput(out, &error)) {
    abandon_output.Now();
    // A reader that closed the pipe gets its own exit status and no error message.
    if (WriteFoundClosedPipe()) return kExitClosedPipe;
    return ReportError(error);
  }
  // Without this the guard would abandon the output just committed when the function returns.
  abandon_output.Dismiss();
  ReportEncoded(command, source, frames, progress, cut, input_bytes, seconds);
  // The file is complete and committed at this point, yet the status still tells the caller that
  // the run was stopped: 130 for Ctrl-C, 143 for SIGTERM.
  if (StopSignal() != 0) return kExitSignalBase + StopSignal();
  // Damage noted when the source was opened gives the same status as a cut, even if the run itself
  // met no trouble.
  return cut.empty() && source.problems.empty() ? kExitDone : kExitCutShort;
}
