// SPDX-License-Identifier: BSD-2-Clause
// ovidrax verify IN.avi [REFERENCE]
#include <cstdio>
#include <optional>

#include "formats/avi/avi_reader.h"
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

// How many bad frames are named one by one; the rest appear only as a number, so a badly damaged
// clip does not fill the screen.
constexpr int kFramesNamed = 10;

// What the command line asks for.
struct VerifyCommand {
  std::string path;
  std::string reference_path;  // empty: no reference
  SourceOptions reference_options;
  std::uint64_t first = 0, last = UINT64_MAX;
  std::uint64_t memory_mb = kDefaultMemoryMb;
  std::uint64_t threads = 0;  // 0: all cores
  bool quiet = false;
};

// Reads the command line into command; an exit status when the run ends here (--help, or a
// mistake, reported).
std::optional<int> ReadVerifyCommand(const std::vector<std::string>& args, VerifyCommand& command) {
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
  command.path = p.positional[0];
  if (p.positional.size() == 2) command.reference_path = p.positional[1];
  command.quiet = p.values.count("--quiet") != 0;
  if (!ReadFramesOption(p, &command.first, &command.last, &error) ||
      !ReadMemoryOption(p, &command.memory_mb, &error) ||
      !ReadThreadsOption(p, &command.threads, &error))
    return ReportError(error);
  SourceOptions& so = command.reference_options;
  if (p.values.count("--format")) so.format = p.values["--format"];
  if (!ReadSizeOption(p, &so.width, &so.height, &error) ||
      !ReadRateOption(p, &so.rate_num, &so.rate_den, &error))
    return ReportError(error);
  return std::nullopt;
}

// Opens the reference (an OVRX reference is decoded through coded) and checks that it holds
// pictures of the clip's size and kind (rgb); false with the reason.
bool OpenReference(const VerifyCommand& command, const AviFile& file, bool rgb,
                   PictureSource& reference, CodedInput& coded, std::string* error) {
  if (!OpenSource(command.reference_path, command.reference_options, reference, error) ||
      !AttachCodedInput(reference, coded, error))
    return false;
  if (reference.width != file.video.width || reference.height != file.video.height) {
    *error = "the reference is " + std::to_string(reference.width) + "x" +
             std::to_string(reference.height) + ", the clip " + std::to_string(file.video.width) +
             "x" + std::to_string(file.video.height);
    return false;
  }
  if (reference.rgb != rgb) {
    *error = std::string("the reference holds ") + (reference.rgb ? "RGB" : "YUV") +
             " pictures, the clip " + (rgb ? "RGB" : "YUV") + " pictures";
    return false;
  }
  return true;
}

// Takes the checked frames in order and counts them: frames first.. (the ones before are the
// lead-in from the key frame). The first kFramesNamed bad ones are named as they come; frames past
// the reference's end are counted and said once, after the run. A stop signal ends the run.
struct FrameTally {
  const VerifyCommand& command;
  const DecodeRequest& request;
  Progress& progress;
  std::uint64_t bad = 0, checked = 0;
  std::uint64_t unreferenced = 0, reference_end = 0;  // frames past the reference, and the first

  FrameTally(const VerifyCommand& c, const DecodeRequest& r, Progress& p)
      : command(c), request(r), progress(p) {}

  bool Take(const DecodedFrame& f) {
    if (StopSignal() != 0) return false;
    if (f.index < command.first) return true;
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
    if (f.verdict == FrameVerdict::kReferenceDiffers && request.picture != PictureKind::kRgb24)
      line += " (first at byte " + std::to_string(f.detail) + ")";
    if (bad++ - unreferenced < kFramesNamed) {
      FinishProgress(progress);
      std::fprintf(stderr, "%s: %s\n", command.path.c_str(), line.c_str());
    }
    return true;
  }
};

// The lines after a run that went through: the bad frames not named, the frames past the
// reference's end, pictures left in the reference, and the summary; the exit status.
int ReportVerified(const VerifyCommand& command, const AviFile& file, const FrameTally& tally,
                   PictureSource* reference) {
  const char* path = command.path.c_str();
  const std::uint64_t named_bad = tally.bad - tally.unreferenced;
  if (named_bad > kFramesNamed)
    std::fprintf(stderr, "%s: ... and %llu more bad frames\n", path,
                 static_cast<unsigned long long>(named_bad - kFramesNamed));
  if (tally.unreferenced > 0)
    std::fprintf(stderr,
                 "%s: the reference ends after %llu pictures: frames %llu to %llu have no "
                 "reference to compare with\n",
                 path, static_cast<unsigned long long>(tally.reference_end - command.first),
                 static_cast<unsigned long long>(tally.reference_end),
                 static_cast<unsigned long long>(command.last));
  std::string extra;
  if (reference != nullptr) {
    std::vector<std::uint8_t> spare(static_cast<std::size_t>(reference->picture_size));
    std::string ignored;
    if (ReadSourcePicture(*reference, spare.data(), &ignored) == ReadStatus::kFrame)
      extra = "the reference has more pictures than the " +
              CountText(tally.checked, "frame", "frames") + " checked";
    CloseSource(*reference);
  }
  if (!extra.empty()) std::fprintf(stderr, "%s: %s\n", path, extra.c_str());
  const bool sound = tally.bad == 0 && file.problems.empty() && extra.empty();
  if (!command.quiet || !sound) {
    std::fprintf(stderr, "%s: %s checked%s: %s\n", path,
                 CountText(tally.checked, "frame", "frames").c_str(),
                 reference != nullptr ? " against the reference" : "",
                 sound ? "all good"
                       : (std::to_string(tally.bad) + " bad" +
                          (file.problems.empty() ? "" : ", the file is damaged"))
                             .c_str());
  }
  return sound ? 0 : 1;
}

}  // namespace

int RunVerify(const std::vector<std::string>& args) {
  VerifyCommand command;
  if (const std::optional<int> status = ReadVerifyCommand(args, command)) return *status;
  const std::string& path = command.path;
  std::string error;
  // The reference and its decoder outlive every guard below: they close last.
  PictureSource reference;
  CodedInput coded_reference;

  AviFile file;
  std::FILE* in = OpenCodedAvi("verify", path, command.memory_mb << 20, file, &error);
  if (in == nullptr) return ReportError(error);
  ScopeExit close_input([&] { std::fclose(in); });
  for (const std::string& problem : file.problems)
    std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
  if (const std::string damage = FramesTooShortForPicture(file); !damage.empty())
    return ReportError(path + ": damaged: " + damage);

  if (!InstallSettingsOverride(kRecodeSettings, &error)) return ReportError(error);
  ScopeExit remove_override([] { RemoveSettingsOverride(); });
  ScopeExit close_reference([&] { CloseSource(reference); });
  DecodeRequest request;
  request.input = in;
  request.file = &file;
  request.threads = ThreadCount(command.threads);
  request.byte_budget = command.memory_mb << 20;
  request.picture = PictureKind::kYuy2;
  if (!NegotiateDecompressedFormat(file.video.format, PictureKind::kYuy2, &request.output,
                                   &error)) {
    request.picture = PictureKind::kRgb24;
    if (!NegotiateDecompressedFormat(file.video.format, PictureKind::kRgb24, &request.output,
                                     &error))
      return ReportError(path + ": " + error);
  }
  const bool rgb = request.picture == PictureKind::kRgb24;
  if (!command.reference_path.empty()) {
    if (!OpenReference(command, file, rgb, reference, coded_reference, &error))
      return ReportError(error);
    request.reference = &reference;
  }
  // YUV clips are re-coded; an RGB clip's reference is coded the way the file's frames were.
  if (!AddRecodeCheck(request, &error)) return ReportError(error);

  if (!file.frames.empty() && command.first >= file.frames.size())
    return ReportError("--frames starts at " + std::to_string(command.first) + ", the file has " +
                       std::to_string(file.frames.size()) + " frames");
  command.last =
      file.frames.empty() ? 0 : std::min<std::uint64_t>(command.last, file.frames.size() - 1);
  Progress progress;
  StartProgress(progress, file.frames.empty() ? 0 : command.last - command.first + 1,
                !command.quiet);
  FrameTally tally(command, request, progress);
  bool ok = true;
  if (!file.frames.empty()) {
    request.first = DecodeStart(file.frames, command.first);
    request.last = command.last;
    // The reference holds frames first..last: blanks stand in for the lead-in frames.
    reference.lead_in = command.first - request.first;
    ok = RunParallelDecode(
        request, [&tally](const DecodedFrame& f) { return tally.Take(f); }, &error);
  }
  FinishProgress(progress);
  if (StopSignal() != 0) {
    ReportError(path + ": " + StopText(StopSignal()) + " after " +
                CountText(tally.checked, "frame", "frames") + " checked");
    return kExitSignalBase + StopSignal();
  }
  if (!ok) return ReportError(path + ": " + error);
  return ReportVerified(command, file, tally, request.reference);
}
