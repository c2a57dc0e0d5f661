// SPDX-License-Identifier: BSD-2-Clause
// ovidrax verify IN.avi [REFERENCE]
#include <cstdio>

#include "formats/avi/avi_reader.h"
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
    "usage: ovidrax verify IN.avi [REFERENCE] [options]\n"
    "Decodes every frame and checks it: the codec must decode it completely, and (for YUV\n"
    "clips) coding the decoded picture again must give exactly the stored bytes, which finds\n"
    "any damage. With a REFERENCE (any input encode takes), every picture must equal it\n"
    "(RGB clips: the reference coded the same way must give the stored bytes).\n"
    "Exits non-zero naming the frames on any mismatch or damage.\n"
    "  --frames A-B    check frames A to B only (from 0, inclusive; A- to the end); a\n"
    "                  REFERENCE then holds those frames (as decode --frames writes them)\n"
    "  --size WxH, --rate R, --format KIND   describe a raw reference, as for encode\n"
    "  --threads N     worker threads, 1 to 1024 (default: all cores)\n"
    "  --memory MB     bound on pictures and buffers (default 256)\n"
    "  --quiet         only errors\n";

constexpr int kFramesNamed = 10;

}  // namespace

int RunVerify(const std::vector<std::string>& args) {
  ParsedArguments p;
  std::string error;
  if (!ParseArguments(args, {"--frames", "--size", "--rate", "--format", "--threads", "--memory"},
                      {"--quiet", "--help"}, &p, &error))
    return ReportError(error + " (see ovidrax verify --help)");
  if (p.values.count("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (p.positional.empty() || p.positional.size() > 2)
    return ReportError("verify needs IN.avi and optionally REFERENCE (see --help)");
  const std::string& path = p.positional[0];
  const bool quiet = p.values.count("--quiet") != 0;
  std::uint64_t memory_mb = kDefaultMemoryMb, threads_value = 0, first = 0, last = UINT64_MAX;
  if (!ReadFramesOption(p, &first, &last, &error) || !ReadMemoryOption(p, &memory_mb, &error) ||
      !ReadThreadsOption(p, &threads_value, &error))
    return ReportError(error);
  SourceOptions so;
  if (p.values.count("--format")) so.format = p.values["--format"];
  if (!ReadSizeOption(p, &so.width, &so.height, &error) ||
      !ReadRateOption(p, &so.rate_num, &so.rate_den, &error))
    return ReportError(error);

  AviFile file;
  std::FILE* in = OpenAvi(path, file, &error);
  if (in == nullptr) return ReportError(error);
  if (const std::string foreign = ForeignStreamRefusal("verify", path, file); !foreign.empty()) {
    std::fclose(in);
    return ReportError(foreign);
  }
  RestoreKeyFlags(file);
  for (const std::string& problem : file.problems)
    std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
  if (const std::string damage = FramesTooShortForPicture(file); !damage.empty()) {
    std::fclose(in);
    return ReportError(path + ": damaged: " + damage);
  }

  if (!InstallSettingsOverride(kRecodeSettings, &error)) {
    std::fclose(in);
    return ReportError(error);
  }
  DecodeRequest request;
  request.input = in;
  request.file = &file;
  request.threads = ThreadCount(threads_value);
  request.byte_budget = memory_mb << 20;
  request.picture = PictureKind::kYuy2;
  PictureSource reference;
  auto finish = [&](int status) {
    CloseSource(reference);
    std::fclose(in);
    RemoveSettingsOverride();
    return status;
  };
  if (!NegotiateDecompressedFormat(file.video.format, PictureKind::kYuy2, &request.output,
                                   &error)) {
    request.picture = PictureKind::kRgb24;
    if (!NegotiateDecompressedFormat(file.video.format, PictureKind::kRgb24, &request.output,
                                     &error))
      return finish(ReportError(path + ": " + error));
  }
  const bool rgb = request.picture == PictureKind::kRgb24;

  CodedInput coded_reference;  // an OVRX reference is decoded
  if (p.positional.size() == 2) {
    if (!OpenSource(p.positional[1], so, reference, &error) ||
        !AttachCodedInput(reference, coded_reference, &error)) {
      return finish(ReportError(error));
    }
    if (reference.width != file.video.width || reference.height != file.video.height) {
      return finish(ReportError("the reference is " + std::to_string(reference.width) + "x" +
                                std::to_string(reference.height) + ", the clip " +
                                std::to_string(file.video.width) + "x" +
                                std::to_string(file.video.height)));
    }
    if (reference.rgb != rgb) {
      return finish(ReportError(std::string("the reference holds ") +
                                (reference.rgb ? "RGB" : "YUV") + " pictures, the clip " +
                                (rgb ? "RGB" : "YUV") + " pictures"));
    }
    request.reference = &reference;
  }
  // YUV clips are re-coded; an RGB clip's reference is coded the way the file's frames were.
  if (!PrepareRecodeCheck(request, &error)) return finish(ReportError(error));

  if (!file.frames.empty() && first >= file.frames.size())
    return finish(ReportError("--frames starts at " + std::to_string(first) + ", the file has " +
                              std::to_string(file.frames.size()) + " frames"));
  last = file.frames.empty() ? 0 : std::min<std::uint64_t>(last, file.frames.size() - 1);
  std::uint64_t bad = 0, checked = 0, unreferenced = 0, reference_end = 0;
  std::string first_bad;
  Progress progress;
  StartProgress(progress, file.frames.empty() ? 0 : last - first + 1, !quiet);
  bool ok = true;
  if (!file.frames.empty()) {
    request.first = DecodeStart(file.frames, first);
    request.last = last;
    // The reference holds frames first..last: blanks stand in for the lead-in frames.
    reference.lead_in = first - request.first;
    ok = RunParallelDecode(
        request,
        [&](const DecodedFrame& f) {
          if (StopSignal() != 0) return false;
          if (f.index < first) return true;
          ++checked;
          if (f.verdict == FrameVerdict::kReferenceMissing) {
            // Said once, after the run: the reference ended here.
            if (unreferenced++ == 0) reference_end = f.index;
            ++bad;
            return true;
          }
          AdvanceProgress(progress, request.output.biSizeImage, f.coded_size);
          if (f.verdict == FrameVerdict::kOk) return true;
          std::string line = "frame " + std::to_string(f.index) + ": " + VerdictText(f.verdict);
          if (f.verdict == FrameVerdict::kReferenceDiffers && !rgb)
            line += " (first at byte " + std::to_string(f.detail) + ")";
          if (first_bad.empty()) first_bad = line;
          if (bad++ - unreferenced < kFramesNamed) {
            FinishProgress(progress);
            std::fprintf(stderr, "%s: %s\n", path.c_str(), line.c_str());
          }
          return true;
        },
        &error);
  }
  FinishProgress(progress);
  if (StopSignal() != 0) {
    ReportError(path + ": " + StopText(StopSignal()) + " after " +
                CountText(checked, "frame", "frames") + " checked");
    return finish(kExitSignalBase + StopSignal());
  }
  if (!ok) {
    return finish(ReportError(path + ": " + error));
  }
  const std::uint64_t named_bad = bad - unreferenced;
  if (named_bad > kFramesNamed)
    std::fprintf(stderr, "%s: ... and %llu more bad frames\n", path.c_str(),
                 static_cast<unsigned long long>(named_bad - kFramesNamed));
  if (unreferenced > 0)
    std::fprintf(stderr,
                 "%s: the reference ends after %llu pictures: frames %llu to %llu have no "
                 "reference to compare with\n",
                 path.c_str(), static_cast<unsigned long long>(reference_end - first),
                 static_cast<unsigned long long>(reference_end),
                 static_cast<unsigned long long>(last));
  std::string extra;
  if (request.reference != nullptr) {
    std::vector<std::uint8_t> spare(static_cast<std::size_t>(reference.picture_size));
    std::string ignored;
    if (ReadSourcePicture(reference, spare.data(), &ignored) == ReadStatus::kFrame)
      extra = "the reference has more pictures than the " + CountText(checked, "frame", "frames") +
              " checked";
    CloseSource(reference);
  }
  if (!extra.empty()) std::fprintf(stderr, "%s: %s\n", path.c_str(), extra.c_str());
  const bool sound = bad == 0 && file.problems.empty() && extra.empty();
  if (!quiet || !sound) {
    std::fprintf(stderr, "%s: %s checked%s: %s\n", path.c_str(),
                 CountText(checked, "frame", "frames").c_str(),
                 request.reference != nullptr ? " against the reference" : "",
                 sound ? "all good"
                       : (std::to_string(bad) + " bad" +
                          (file.problems.empty() ? "" : ", the file is damaged"))
                             .c_str());
  }
  return finish(sound ? 0 : 1);
}
