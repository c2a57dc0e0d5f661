// SPDX-License-Identifier: BSD-2-Clause
// ovidrax encode IN OUT.avi
#include <cstdio>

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
#include "tools/pipeline/parallel_encode.h"

namespace {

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

}  // namespace

int RunEncode(const std::vector<std::string>& args) {
  ParsedArguments p;
  std::string error;
  if (!ParseArguments(args,
                      {"--size", "--rate", "--format", "--threads", "--memory", "--segment-limit"},
                      {"--motion", "--ensure", "--force", "--quiet", "--help"}, &p, &error))
    return ReportError(error + " (see ovidrax encode --help)");
  if (p.values.count("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (p.positional.size() != 2) return ReportError("encode needs IN and OUT.avi (see --help)");
  const std::string in_path = p.positional[0], out_path = p.positional[1];
  if (out_path == "-" && IsTerminal(stdout))
    return ReportError("standard output is a terminal: name a file, or pipe it into a program");

  SourceOptions so;
  if (p.values.count("--format")) so.format = p.values["--format"];
  // --format avi names the output's kind: the input's comes from its extension or content.
  const bool avi_named = NamesAvi(so.format);
  if (avi_named) so.format.clear();
  if (!CheckAviOutputName(out_path, avi_named, &error)) return ReportError(error);
  if (p.values.count("--size") && !ParseSize(p.values["--size"], &so.width, &so.height))
    return ReportError("bad --size '" + p.values["--size"] + "' (WxH)");
  if (p.values.count("--rate") && !ParseRate(p.values["--rate"], &so.rate_num, &so.rate_den))
    return ReportError("bad --rate '" + p.values["--rate"] + "' (N, N/D or a decimal)");
  std::uint64_t memory_mb = kDefaultMemoryMb, segment_limit = kDefaultSegmentLimit,
                threads_value = 0;
  if (p.values.count("--memory") &&
      (!ParseCount(p.values["--memory"], &memory_mb) || memory_mb == 0))
    return ReportError("bad --memory");
  if (p.values.count("--segment-limit") &&
      (!ParseCount(p.values["--segment-limit"], &segment_limit) || segment_limit < 65536 ||
       segment_limit > (1ull << 31)))
    return ReportError("bad --segment-limit (65536 .. 2147483648)");
  if (p.values.count("--threads") && !ParseThreads(p.values["--threads"], &threads_value, &error))
    return ReportError(error);
  so.memory_bytes = memory_mb << 20;
  SettingsOverride settings;
  if (!ParseSwitch(p, "--motion", &settings.motion, &error) ||
      !ParseSwitch(p, "--ensure", &settings.ensure, &error))
    return ReportError(error);
  const bool avi_input = SourceIsAvi(so.format, in_path);
  StreamKind in_kind = StreamKind::kY4m;
  if (!avi_input && !StreamKindFromName(so.format, in_path, &in_kind, &error))
    return ReportError(error);
  if (p.values.count("--size") &&
      (avi_input || in_kind == StreamKind::kY4m || in_kind == StreamKind::kPpm))
    return ReportError(std::string("--size does not apply to ") +
                       (avi_input ? "avi" : StreamKindName(in_kind)) +
                       " input: its header gives the picture size");

  PictureSource source;
  if (!OpenSource(in_path, so, source, &error)) {
    CloseSource(source);
    return ReportError(error);
  }
  for (const std::string& problem : source.problems)
    std::fprintf(stderr, "ovidrax: %s: damaged: %s\n", in_path.c_str(), problem.c_str());
  if (!InstallSettingsOverride(settings, &error)) {
    CloseSource(source);
    return ReportError(error);
  }
  CodedInput coded_input;
  if (!AttachCodedInput(source, coded_input, &error)) {
    CloseSource(source);
    RemoveSettingsOverride();
    return ReportError(error);
  }

  EncodeRequest request;
  request.source = &source;
  request.input = PictureHeader(source.width, source.height, source.rgb);
  request.threads = ThreadCount(threads_value);
  request.byte_budget = memory_mb << 20;
  // Warm-ups are needed only when the codec makes delta frames.
  request.motion =
      settings.ensure.value_or(0) != 0 ||
      settings.motion.value_or(ReadSetting(kMotion, 0) != 0 || ReadSetting(kEnsure, 0) != 0);
  if (!NegotiateCompressedFormat(request.input, &request.compressed, &error)) {
    CloseSource(source);
    RemoveSettingsOverride();
    return ReportError(error);
  }

  OutputFile out;
  AviWriter writer;
  AviVideoFormat format;
  format.width = source.width;
  format.height = source.height;
  format.rate = source.rate_num;
  format.scale = source.rate_den;
  format.handler = kFourccOvrx;
  const auto* header_bytes = reinterpret_cast<const std::uint8_t*>(&request.compressed);
  format.format.assign(header_bytes, header_bytes + sizeof(BITMAPINFOHEADER));
  // An OVRX input is coded again from its YUY2 pictures; its header keeps the kind of source the
  // clip came from, which decides what decoding delivers.
  if (source.avi && source.avi->pixels == AviPixels::kCoded)
    PutU16(&format.format[14], source.avi->coded_bits);
  SourceDescription description = DescribeSource(source);
  const bool trial = settings.ensure.value_or(ReadSetting(kEnsure, 0) != 0) != 0;
  description.keys = !request.motion ? "all" : trial ? "" : "64";
  format.source_description = EncodeSourceDescription(description);
  format.video_properties = BuildVideoProperties(
      !description.y4m_fields.empty()
          ? VideoPropertiesFromY4m(source.width, source.height, source.rate_num, source.rate_den,
                                   description.y4m_fields)
          : PlainVideoProperties(source.width, source.height, source.rate_num, source.rate_den));
  if (!CreateOutput(out_path, {p.values.count("--force") != 0, true}, out, &error)) {
    CloseSource(source);
    RemoveSettingsOverride();
    return ReportError(error);
  }
  if (!AviWriterOpen(writer, out.file, format, segment_limit, &error)) {
    AbandonOutput(out);
    CloseSource(source);
    RemoveSettingsOverride();
    return ReportError(out_path + ": " + error);
  }

  Progress progress;
  StartProgress(progress, source.frames_expected, !p.values.count("--quiet"));
  std::uint64_t keyframes = 0;
  std::string write_error;
  const bool ok = RunParallelEncode(
      request,
      [&](const CodedFrame& f) {
        if (!AviWriterAddFrame(writer, f.data, f.size, f.keyframe, &write_error)) return false;
        keyframes += f.keyframe ? 1 : 0;
        AdvanceProgress(progress, source.picture_size, f.size);
        return true;
      },
      &error);
  FinishProgress(progress);
  const double seconds = ElapsedSeconds(progress);
  const std::string cut = StopSignal() != 0 ? StopText(StopSignal()) : source.cut;
  const std::uint64_t input_bytes = source.bytes_read;
  CloseSource(source);
  RemoveSettingsOverride();
  if (!ok) {
    AbandonOutput(out);
    return ReportError(write_error.empty() ? error : out_path + ": " + write_error);
  }
  if (progress.frames == 0) {
    AbandonOutput(out);
    return ReportError(
        in_path + ": " +
        (cut.empty() ? "no pictures in the input" : cut + ", before the first whole picture"));
  }
  // CommitOutput's reasons name the output already.
  const bool finished = AviWriterFinish(writer, &error);
  if (!finished) error = out_path + ": " + error;
  if (!finished || !CommitOutput(out, &error)) {
    AbandonOutput(out);
    if (WriteFoundClosedPipe()) return kExitClosedPipe;
    return ReportError(error);
  }
  if (!cut.empty()) {
    std::fprintf(stderr, "ovidrax: %s: kept %s; stopped: %s\n", out_path.c_str(),
                 CountText(progress.frames, "whole frame", "whole frames").c_str(), cut.c_str());
  }
  if (!p.values.count("--quiet")) {
    std::fprintf(stderr,
                 "ovidrax: %s: %s (%llu key), %s coded from %s of %s pictures "
                 "(ratio %.2f; input %s), %.1f fps, %.1f MB/s\n",
                 out_path.c_str(), CountText(progress.frames, "frame", "frames").c_str(),
                 static_cast<unsigned long long>(keyframes), SizeText(progress.coded_bytes).c_str(),
                 SizeText(progress.picture_bytes).c_str(), source.rgb ? "RGB24" : "YUY2",
                 static_cast<double>(progress.picture_bytes) /
                     static_cast<double>(std::max<std::uint64_t>(progress.coded_bytes, 1)),
                 SizeText(input_bytes).c_str(),
                 seconds > 0 ? static_cast<double>(progress.frames) / seconds : 0.0,
                 seconds > 0 ? static_cast<double>(progress.picture_bytes) / 1e6 / seconds : 0.0);
  }
  if (StopSignal() != 0) return kExitSignalBase + StopSignal();
  return cut.empty() && source.problems.empty() ? kExitDone : kExitCutShort;
}
