// SPDX-License-Identifier: BSD-2-Clause
// ovidrax info IN.avi
#include <cstdio>

#include "formats/avi/avi_reader.h"
#include "formats/pictures/source_description.h"
#include "tools/ovidrax/commands.h"
#include "tools/ovidrax/key_schedule.h"
#include "tools/ovidrax/options.h"
#include "tools/ovidrax/progress.h"
#include "tools/pipeline/decode_plan.h"

namespace {

// Prints a text summary of one AVI file on standard output from what opening it collects, without
// decoding pictures. RunInfo parses the arguments, opens the file, lets RestoreKeyFlags correct
// the key flags, then closes the file and works from the AviFile in memory. Damage gathers in
// file.problems, which is printed last and decides the exit status, so a damaged file still gets
// its full summary.
constexpr char kUsage[] =
    "usage: ovidrax info IN.avi\n"
    "Shows the streams, picture size, frame rate, frame and key-frame counts, sizes and the\n"
    "compression ratio of an AVI file, and any damage found in it.\n";

}  // namespace

// Returns 0 for --help or a file with no recorded problem; every other way out goes through
// ReportError, whose status is 1.
int RunInfo(const std::vector<std::string>& args) {
  ParsedArguments p;
  std::string error;
  if (!ParseArguments(args, {}, {"--help"}, &p, &error)) return ReportError(error);
  if (p.values.count("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (p.positional.size() != 1) return ReportError("info needs IN.avi (see --help)");
  const std::string& path = p.positional[0];
  AviFile file;
  // info takes no --memory: its index is bounded as the other commands' are by default.
  std::FILE* in = OpenAvi(path, file, &error, MaxFramesWithin(kDefaultMemoryMb << 20));
  if (in == nullptr) return ReportError(error);
  // Must come before the key frames are counted below, as it may change the flags, and before the
  // notes are printed, as it may reword one.
  RestoreKeyFlags(file);
  std::fclose(in);
  // verify gives up on this damage; here it joins the reader's own problems so that the summary is
  // still printed.
  if (const std::string damage = FramesTooShortForPicture(file); !damage.empty())
    file.problems.push_back(damage);

  const AviVideoFormat& v = file.video;
  std::uint64_t keys = 0, bytes = 0, largest = 0;
  for (const AviFrame& f : file.frames) {
    keys += f.keyframe ? 1 : 0;
    bytes += f.size;
    largest = std::max<std::uint64_t>(largest, f.size);
  }
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  // The format is a BITMAPINFOHEADER: the bit count is at byte 14 and the compression at bytes 16
  // to 19, hence the 20. A shorter one leaves both at 0.
  if (v.format.size() >= 20) {
    bit_count = GetU16(&v.format[14]);
    compression = GetU32(&v.format[16]);
  }
  // A zero scale would divide by zero; the 0.0 used instead also suppresses the duration line.
  const double fps = v.scale ? static_cast<double>(v.rate) / v.scale : 0.0;
  // YUY2 takes two bytes a pixel, so 640x480 is 614400 bytes. The cast widens before multiplying,
  // which keeps large sizes from wrapping at 32 bits.
  const std::uint64_t picture = static_cast<std::uint64_t>(v.width) * v.height * 2;
  const SourceDescription source = DecodeSourceDescription(v.source_description);

  std::printf("file:        %s (%s, %s, %s)\n", path.c_str(),
              CountText(file.file_size, "byte", "bytes").c_str(),
              CountText(file.riff_segments, "RIFF segment", "RIFF segments").c_str(),
              IndexSourceName(file.index_source));
  std::printf("streams:     %zu\n", file.streams.size());
  for (std::size_t i = 0; i < file.streams.size(); ++i)
    std::printf("  stream %zu:  %s, handler %s%s\n", i, FourccText(file.streams[i].type).c_str(),
                FourccText(file.streams[i].handler).c_str(),
                static_cast<int>(i) == file.video_stream ? " (video)" : "");
  std::printf("format:      %s, %u bits\n",
              compression == 0 ? "RGB" : FourccText(compression).c_str(), bit_count);
  // As the stream format says, signs included (the reader reports a size it cannot use).
  const auto width = static_cast<std::int32_t>(GetU32(&v.format[4]));
  const auto height = static_cast<std::int32_t>(GetU32(&v.format[8]));
  std::printf("size:        %dx%d\n", width, height);
  // In lowest terms: 15000000/1000000 is 15 fps, 60000/2002 is 30000/1001.
  std::uint64_t rate = v.rate, scale = v.scale;
  // With a zero scale the gcd would be the rate itself, and 25/0 would be shown as 1/0.
  if (scale != 0) ReduceFraction(&rate, &scale);
  if (scale == 1)
    std::printf("frame rate:  %llu fps\n", static_cast<unsigned long long>(rate));
  else
    std::printf("frame rate:  %llu/%llu (%.3f fps)\n", static_cast<unsigned long long>(rate),
                static_cast<unsigned long long>(scale), fps);
  if (!source.kind.empty())
    std::printf("source:      %s%s%s\n", source.kind.c_str(), source.y4m_fields.empty() ? "" : " ",
                source.y4m_fields.c_str());
  std::printf("frames:      %zu (%s)\n", file.frames.size(),
              CountText(keys, "key frame", "key frames").c_str());
  if (fps > 0) std::printf("duration:    %.3f s\n", static_cast<double>(file.frames.size()) / fps);
  std::printf("video bytes: %llu (mean frame %llu, largest %llu)\n",
              static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(file.frames.empty() ? 0 : bytes / file.frames.size()),
              static_cast<unsigned long long>(largest));
  // No frames, or only empty ones, would mean dividing by zero. As an example, 100 pictures of
  // 614400 bytes stored in 20480000 bytes give 3.000.
  if (bytes > 0)
    std::printf("ratio:       %.3f (against YUY2, %llu bytes a picture)\n",
                static_cast<double>(picture) * static_cast<double>(file.frames.size()) /
                    static_cast<double>(bytes),
                static_cast<unsigned long long>(picture));
  for (const std::string& note : file.notes) std::printf("note:        %s\n", note.c_str());
  for (const std::string& problem : file.problems)
    std::printf("damage:      %s\n", problem.c_str());
  // The damage lines went to standard output, so the first problem is repeated on standard error
  // along with the failing status.
  return file.problems.empty() ? 0 : ReportError(path + ": damaged: " + file.problems.front());
}
