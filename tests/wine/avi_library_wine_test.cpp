// SPDX-License-Identifier: BSD-2-Clause
// AVI files through the platform's AVI library with the installed codec: written from
// pre-compressed YUY2 frames with their key-frame flags and from RGB24 through the library's
// compressed stream, then read back chunk by chunk (ICDecompress, non-key frames marked) and,
// for clips of key frames only, through AVIStreamGetFrame.
//
//   avi_library_wine_test            the files in a temporary folder, removed afterwards
//   avi_library_wine_test write DIR  the same files kept in DIR with their sources for the
//                                    command-line tool (list: DIR\platform-files.txt), the
//                                    sources the tool encodes (list: DIR\tool-files.txt), and
//                                    uncompressed files as capture programs write them, for the
//                                    tool to encode (list: DIR\capture-files.txt)
//   avi_library_wine_test read DIR   the files the tool encoded into DIR, read back
#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/wine/avi_pictures.h"
#include "tests/wine/avi_streams.h"
#include "tests/wine/wine_check.h"
#include "tests/wine/wine_codec.h"
#include "tests/wine/wine_profile.h"

namespace {

// Which frames the file's index must mark as key frames.
enum class KeyRule {
  kAll,       // every frame: no inter-frame coding, or the host asks for key frames only
  kEvery64,   // the codec's own schedule
  kTrial,     // the trial: frame 0 and the flat frame, never the repeated or second flat frame
  kFirstRun,  // a file whose key frames the platform's reader cannot all see: frame 0 only
};

void CheckKeys(const std::vector<CodedFrame>& coded, KeyRule rule) {
  for (std::size_t f = 0; f < coded.size(); ++f) {
    bool expected = f == 0;
    switch (rule) {
      case KeyRule::kAll:
        expected = true;
        break;
      case KeyRule::kEvery64:
        expected = f % 64 == 0;
        break;
      case KeyRule::kTrial:
        if (f == kAviFlatFrame) expected = true;
        if (f != 0 && f != kAviFlatFrame && f != kRepeatedFrame && f != kAviFlatFrame + 1) continue;
        break;
      case KeyRule::kFirstRun:
        if (f != 0) continue;
        break;
    }
    if (!WINE_CHECK_EQ(coded[f].key, expected)) {
      std::printf("  frame %zu has the wrong key-frame flag\n", f);
      return;
    }
  }
  if (rule == KeyRule::kTrial) WINE_CHECK(CountKeyFrames(coded) < static_cast<int>(coded.size()));
}

// What reading a file back must give.
struct Expected {
  AviClip clip;
  FrameRate rate;
  DWORD handler;                  // the stream header's handler
  WORD coded_bits;                // 16: YUY2 coded, delivered as YUY2; 24: RGB24 coded
  std::vector<Picture> pictures;  // YUY2 pictures, or the RGB24 bitmaps the decoder delivers
  KeyRule keys;
};

// The whole file through the library: stream header, format, chunks and flags, every frame
// decompressed in order; clips of key frames only also through AVIStreamGetFrame, forwards in
// the codec's proposed format, backwards in the coded kind asked for, and (YUY2) as RGB24.
// Returns the chunks for further checks.
std::vector<CodedFrame> CheckReadBack(const std::string& path, const Expected& e) {
  OpenedVideo video;
  std::vector<CodedFrame> coded;
  if (!OpenVideoFile(path.c_str(), &video)) {
    CloseVideo(&video);
    return coded;
  }
  WINE_CHECK_EQ(video.info.fccType, streamtypeVIDEO);
  WINE_CHECK_EQ(video.info.fccHandler & 0xdfdfdfdfu, e.handler);
  WINE_CHECK_EQ(video.info.dwRate, e.rate.rate);
  WINE_CHECK_EQ(video.info.dwScale, e.rate.scale);
  WINE_CHECK_EQ(video.info.rcFrame.right - video.info.rcFrame.left, e.clip.width);
  WINE_CHECK_EQ(video.info.rcFrame.bottom - video.info.rcFrame.top, e.clip.height);
  WINE_CHECK_EQ(video.length, e.pictures.size());
  WINE_CHECK_EQ(video.file_info.dwLength, e.pictures.size());
  WINE_CHECK_EQ(video.format.biCompression, kOvrx);
  WINE_CHECK_EQ(video.format.biBitCount, e.coded_bits);
  WINE_CHECK_EQ(video.format.biWidth, e.clip.width);
  WINE_CHECK_EQ(video.format.biHeight, e.clip.height);

  coded = ReadCodedFrames(video, video.length);
  WINE_CHECK_EQ(coded.size(), e.pictures.size());
  CheckKeys(coded, e.keys);
  const bool rgb = e.coded_bits == 24;
  const BITMAPINFOHEADER out = rgb ? PictureHeader(e.clip.width, e.clip.height, 24, BI_RGB)
                                   : PictureHeader(e.clip.width, e.clip.height, 16, kYuy2);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_DECOMPRESS);
  if (WINE_CHECK(codec != nullptr)) {
    std::printf("  ICDecompress, non-key frames marked\n");
    CheckSamePictures(DecompressFrames(codec, video.format, out, coded), e.pictures);
    ICClose(codec);
  }

  if (e.keys == KeyRule::kAll) {
    const int frames = static_cast<int>(e.pictures.size());
    std::printf("  AVIStreamGetFrame, forwards, the codec's proposed format\n");
    CheckSamePictures(GetFrames(video, nullptr, out, ForwardPositions(frames)), e.pictures);
    std::printf("  AVIStreamGetFrame, backwards, %s asked for\n", rgb ? "RGB24" : "YUY2");
    CheckSamePictures(GetFrames(video, &out, out, BackwardPositions(frames)),
                      PicturesAt(e.pictures, BackwardPositions(frames)));
    if (!rgb) {
      std::printf("  AVIStreamGetFrame, forwards, RGB24 asked for\n");
      std::vector<Picture> expected;
      for (const Picture& picture : e.pictures) expected.push_back(Yuy2AsRgb24(e.clip, picture));
      const BITMAPINFOHEADER rgb24 = PictureHeader(e.clip.width, e.clip.height, 24, BI_RGB);
      CheckSamePictures(GetFrames(video, &rgb24, rgb24, ForwardPositions(frames)), expected);
    }
  }
  CloseVideo(&video);
  return coded;
}

// Files the platform's library writes.
enum class Writer { kPrecompressedYuy2, kCompressedStreamRgb24 };

struct PlatformCase {
  const char* name;
  AviClip clip;
  FrameRate rate;
  Writer writer;
  bool motion;
  bool ensure;
  KeyRule keys;
};

// The compressed stream requests a key frame at every frame, so its files hold key frames only,
// also with inter-frame coding on (the host's request wins).
// clang-format off
constexpr PlatformCase kPlatformCases[] = {
    {"platform-yuy2-keys", {64, 48, 16}, {25, 1}, Writer::kPrecompressedYuy2, false, false,
     KeyRule::kAll},
    {"platform-yuy2-trial", {160, 120, 20}, {30000, 1001}, Writer::kPrecompressedYuy2, true, true,
     KeyRule::kTrial},
    {"platform-yuy2-delta", {64, 48, 70}, {50, 1}, Writer::kPrecompressedYuy2, true, false,
     KeyRule::kEvery64},
    {"platform-rgb-keys", {320, 240, 8}, {24, 1}, Writer::kCompressedStreamRgb24, false, false,
     KeyRule::kAll},
    {"platform-rgb-motion", {96, 64, 20}, {15, 1}, Writer::kCompressedStreamRgb24, true, false,
     KeyRule::kAll},
    {"platform-rgb-width100", {100, 30, 12}, {25, 1}, Writer::kCompressedStreamRgb24, true, true,
     KeyRule::kAll},
};
// clang-format on

std::string Join(const std::string& dir, const std::string& name) {
  return dir + "\\" + name;
}

std::string SizeText(const AviClip& clip) {
  return std::to_string(clip.width) + "x" + std::to_string(clip.height);
}

// Writes the case's file, checks it through the library and leaves the sources the tool
// compares with: NAME.yuy2, or NAME-source.rgb and NAME-expected.rgb (the tool's RGB rows).
// Adds its line to the manifest: name, kind, size, frames.
void RunPlatformCase(const PlatformCase& c, const std::string& dir, std::string* manifest,
                     std::vector<std::string>* files) {
  SetMotion(c.motion, c.ensure);
  const std::string avi = Join(dir, std::string(c.name) + ".avi");
  files->push_back(avi);
  Expected e{c.clip, c.rate, kOvrx, 16, {}, c.keys};
  if (c.writer == Writer::kPrecompressedYuy2) {
    std::string raw;
    for (int f = 0; f < c.clip.frames; ++f) {
      e.pictures.push_back(Yuy2Picture(c.clip, f));
      raw += PictureBytes(e.pictures.back());
    }
    HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
    if (!WINE_CHECK(codec != nullptr)) return;
    BITMAPINFOHEADER format{};
    const std::vector<CodedFrame> written = CompressFrames(
        codec, PictureHeader(c.clip.width, c.clip.height, 16, kYuy2), e.pictures, &format);
    ICClose(codec);
    CheckKeys(written, c.keys);
    if (!WINE_CHECK_EQ(written.size(), c.clip.frames)) return;
    format.biSizeImage = static_cast<DWORD>(Yuy2Size(c.clip));
    if (!WriteCodedFile(avi.c_str(), c.clip, c.rate, format, written)) return;
    const std::vector<CodedFrame> read = CheckReadBack(avi, e);
    // The chunks come back as written, byte for byte and with their flags.
    for (std::size_t f = 0; f < read.size() && f < written.size(); ++f) {
      if (!WINE_CHECK(read[f].bytes == written[f].bytes && read[f].key == written[f].key)) {
        std::printf("  chunk %zu differs from the one written\n", f);
        break;
      }
    }
    files->push_back(Join(dir, std::string(c.name) + ".yuy2"));
    WINE_CHECK(WriteFileBytes(files->back(), raw));
    *manifest += std::string(c.name) + " yuy2 " + SizeText(c.clip) + " " +
                 std::to_string(c.clip.frames) + "\n";
    return;
  }
  // The stream header keeps the handler the stream was created with (none); the codec is named
  // by the format alone.
  e.coded_bits = 24;
  e.handler = 0;
  std::vector<Picture> rgb;
  std::string source_rows, expected_rows;
  for (int f = 0; f < c.clip.frames; ++f) {
    rgb.push_back(Rgb24Picture(c.clip, f));
    e.pictures.push_back(Rgb24ThroughYuy2(c.clip, rgb.back()));
    AppendRgbRows(c.clip, rgb.back(), &source_rows);
    AppendRgbRows(c.clip, e.pictures.back(), &expected_rows);
  }
  if (!WriteThroughCompressedStream(avi.c_str(), c.clip, c.rate, rgb)) return;
  CheckReadBack(avi, e);
  files->push_back(Join(dir, std::string(c.name) + "-source.rgb"));
  WINE_CHECK(WriteFileBytes(files->back(), source_rows));
  files->push_back(Join(dir, std::string(c.name) + "-expected.rgb"));
  WINE_CHECK(WriteFileBytes(files->back(), expected_rows));
  *manifest +=
      std::string(c.name) + " rgb " + SizeText(c.clip) + " " + std::to_string(c.clip.frames) + "\n";
}

// Files the command-line tool writes from sources this program leaves for it.
// kY4m420Interlaced: 4:2:0 with "Ip" and no aspect in the header, as many sources write it: its
// source description has an odd length before padding (readers that skip no pad byte after an
// odd chunk lose their way there).
enum class ToolInput { kRawYuy2, kY4m422, kY4m420, kRawRgb24, kY4m420Interlaced };

struct ToolCase {
  const char* name;
  AviClip clip;
  FrameRate rate;
  ToolInput input;
  const char* options;  // for the tool's encode command
  KeyRule keys;
};

// clang-format off
constexpr ToolCase kToolCases[] = {
    {"tool-yuy2-keys", {160, 120, 24}, {25, 1}, ToolInput::kRawYuy2, "--motion=0", KeyRule::kAll},
    {"tool-yuy2-delta", {64, 48, 70}, {30, 1}, ToolInput::kRawYuy2, "--motion=1 --threads=4",
     KeyRule::kEvery64},
    {"tool-y4m422-trial", {320, 240, 14}, {30000, 1001}, ToolInput::kY4m422,
     "--motion=1 --ensure=1", KeyRule::kTrial},
    {"tool-y4m420-interlaced", {64, 48, 5}, {25, 1}, ToolInput::kY4m420Interlaced, "--motion=1",
     KeyRule::kEvery64},
    {"tool-y4m420-keys", {96, 50, 12}, {24000, 1001}, ToolInput::kY4m420, "--motion=0",
     KeyRule::kAll},
    {"tool-y4m420-delta", {64, 49, 16}, {25, 1}, ToolInput::kY4m420, "--motion=1",
     KeyRule::kEvery64},
    {"tool-rgb-keys", {120, 64, 10}, {25, 1}, ToolInput::kRawRgb24, "--motion=0", KeyRule::kAll},
    {"tool-rgb-delta", {96, 64, 70}, {25, 1}, ToolInput::kRawRgb24, "--motion=1 --threads=4",
     KeyRule::kEvery64},
};
// clang-format on

// The pictures the tool's file must decode to: YUY2, or RGB24 bitmaps for RGB24 input.
std::vector<Picture> ToolPictures(const ToolCase& c) {
  std::vector<Picture> pictures;
  for (int f = 0; f < c.clip.frames; ++f) {
    if (c.input == ToolInput::kRawRgb24) {
      pictures.push_back(Rgb24ThroughYuy2(c.clip, Rgb24Picture(c.clip, f)));
      continue;
    }
    Picture picture = Yuy2Picture(c.clip, f);
    if (c.input == ToolInput::kY4m420 || c.input == ToolInput::kY4m420Interlaced)
      picture = Yuy2WithDoubledChroma(c.clip, picture);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::string RateText(FrameRate rate) {
  return std::to_string(rate.rate) + "/" + std::to_string(rate.scale);
}

// Writes the case's source and its manifest line: AVI name, source file, encode options.
void WriteToolSource(const ToolCase& c, const std::string& dir, std::string* manifest) {
  std::string bytes;
  std::string source = std::string(c.name) + "-source";
  std::string options = c.options;
  if (c.input == ToolInput::kRawYuy2 || c.input == ToolInput::kRawRgb24) {
    const bool rgb = c.input == ToolInput::kRawRgb24;
    source += rgb ? ".rgb" : ".yuy2";
    options += " --size " + SizeText(c.clip) + " --rate " + RateText(c.rate);
    for (int f = 0; f < c.clip.frames; ++f) {
      if (rgb) {
        AppendRgbRows(c.clip, Rgb24Picture(c.clip, f), &bytes);
      } else {
        bytes += PictureBytes(Yuy2Picture(c.clip, f));
      }
    }
  } else {
    const bool chroma_420 =
        c.input == ToolInput::kY4m420 || c.input == ToolInput::kY4m420Interlaced;
    source += ".y4m";
    bytes = "YUV4MPEG2 W" + std::to_string(c.clip.width) + " H" + std::to_string(c.clip.height) +
            " F" + std::to_string(c.rate.rate) + ":" + std::to_string(c.rate.scale) +
            (c.input == ToolInput::kY4m420Interlaced ? " Ip " : " Ip A1:1 ") +
            (chroma_420 ? "C420jpeg" : "C422") + "\n";
    for (int f = 0; f < c.clip.frames; ++f) {
      bytes += "FRAME\n";
      AppendPlanar(c.clip, Yuy2Picture(c.clip, f), chroma_420, &bytes);
    }
  }
  WINE_CHECK(WriteFileBytes(Join(dir, source), bytes));
  *manifest += std::string(c.name) + " " + source + " " + options + "\n";
}

void ReadToolFile(const ToolCase& c, const std::string& dir) {
  CheckReadBack(
      Join(dir, std::string(c.name) + ".avi"),
      Expected{c.clip, c.rate, kOvrx, static_cast<WORD>(c.input == ToolInput::kRawRgb24 ? 24 : 16),
               ToolPictures(c), c.keys});
}

constexpr ToolCase kSegmentedCase{"tool-segments",
                                  {160, 120, 40},
                                  {25, 1},
                                  ToolInput::kRawYuy2,
                                  "--motion=1 --segment-limit=65536",
                                  KeyRule::kFirstRun};

// The main header's frame count, read from the file itself: RIFF "AVI ", LIST "hdrl", "avih"
// with dwTotalFrames at byte 48. 0 when the file does not start so.
LONG MainHeaderFrames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[52] = {};
  if (!in.read(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "AVI LIST", 8) != 0 || std::memcmp(head + 20, "hdrlavih", 8) != 0)
    return 0;
  std::uint32_t frames = 0;
  std::memcpy(&frames, head + 48, sizeof frames);
  return static_cast<LONG>(frames);
}

// A file the tool wrote in several RIFF segments. The platform's reader knows only the legacy
// index of the first segment, whose frames the main header counts, while the stream header
// counts the whole clip; this host's reader stops the program (a failed assertion) when asked
// for a frame beyond its index. So the main header's frames are read, and each must decode to
// its source.
void ReadSegmentedToolFile(const std::string& dir) {
  const ToolCase& c = kSegmentedCase;
  const std::string path = Join(dir, std::string(c.name) + ".avi");
  OpenedVideo video;
  if (!OpenVideoFile(path.c_str(), &video)) {
    CloseVideo(&video);
    return;
  }
  WINE_CHECK_EQ(video.length, c.clip.frames);
  const LONG seen = MainHeaderFrames(path);
  std::printf("  the main header counts %ld of %d frames\n", static_cast<long>(seen),
              c.clip.frames);
  if (!WINE_CHECK(seen > 0 && seen < c.clip.frames)) {
    CloseVideo(&video);
    return;
  }
  const std::vector<CodedFrame> coded = ReadCodedFrames(video, seen);
  WINE_CHECK_EQ(coded.size(), seen);
  CheckKeys(coded, c.keys);
  std::vector<Picture> expected = ToolPictures(c);
  expected.resize(coded.size());
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_DECOMPRESS);
  if (WINE_CHECK(codec != nullptr)) {
    CheckSamePictures(
        DecompressFrames(codec, video.format, PictureHeader(c.clip.width, c.clip.height, 16, kYuy2),
                         coded),
        expected);
    ICClose(codec);
  }
  CloseVideo(&video);
}

void RunPlatformCases(const std::string& dir, std::vector<std::string>* files) {
  std::string manifest;
  for (const PlatformCase& c : kPlatformCases) {
    RunCase(c.name, [&] { RunPlatformCase(c, dir, &manifest, files); });
  }
  files->push_back(Join(dir, "platform-files.txt"));
  WINE_CHECK(WriteFileBytes(files->back(), manifest));
}

void WriteToolSources(const std::string& dir) {
  std::string manifest;
  for (const ToolCase& c : kToolCases) WriteToolSource(c, dir, &manifest);
  WriteToolSource(kSegmentedCase, dir, &manifest);
  WINE_CHECK(WriteFileBytes(Join(dir, "tool-files.txt"), manifest));
}

// Uncompressed clips the platform's library writes, as capture programs store them.
struct CaptureCase {
  const char* name;
  AviClip clip;
  FrameRate rate;
  DWORD compression;
  WORD bits;
};

// clang-format off
constexpr CaptureCase kCaptureCases[] = {
    {"capture-yuy2", {160, 120, 12}, {30000, 1001}, kYuy2, 16},
    {"capture-rgb24", {102, 40, 8}, {25, 1}, BI_RGB, 24},  // rows of 306 bytes, padded to 308
    {"capture-rgb32", {64, 48, 8}, {25, 1}, BI_RGB, 32},
};
// clang-format on

// Writes the case's file with AVIStreamWrite and its source: NAME.yuy2, or the pictures as the
// tool's RGB rows, NAME-source.rgb. Adds its line to the manifest: name, kind, size.
void WriteCaptureFile(const CaptureCase& c, const std::string& dir, std::string* manifest) {
  std::vector<Picture> frames;
  std::string source;
  for (int f = 0; f < c.clip.frames; ++f) {
    if (c.bits == 16) {
      frames.push_back(Yuy2Picture(c.clip, f));
      source += PictureBytes(frames.back());
      continue;
    }
    const Picture rgb = Rgb24Picture(c.clip, f);
    AppendRgbRows(c.clip, rgb, &source);
    if (c.bits == 24) {
      frames.push_back(rgb);
      continue;
    }
    // B, G, R, and a fourth byte that carries nothing.
    const std::size_t stride = Rgb24Stride(c.clip.width);
    Picture rgb32(static_cast<std::size_t>(c.clip.width) * 4 * c.clip.height);
    for (int y = 0; y < c.clip.height; ++y)
      for (int x = 0; x < c.clip.width; ++x) {
        std::memcpy(&rgb32[(static_cast<std::size_t>(y) * c.clip.width + x) * 4],
                    &rgb[y * stride + x * 3], 3);
        rgb32[(static_cast<std::size_t>(y) * c.clip.width + x) * 4 + 3] = 0xff;
      }
    frames.push_back(std::move(rgb32));
  }
  const std::string avi = Join(dir, std::string(c.name) + ".avi");
  const auto size = static_cast<DWORD>(frames[0].size());
  const DWORD handler = c.compression == BI_RGB ? mmioFOURCC('D', 'I', 'B', ' ') : c.compression;
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  if (!CreateVideoFile(avi.c_str(), VideoStreamInfo(c.clip, c.rate, handler, size), &file, &stream))
    return;
  BITMAPINFOHEADER format = PictureHeader(c.clip.width, c.clip.height, c.bits, c.compression);
  bool ok = WINE_CHECK_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof format), AVIERR_OK);
  for (std::size_t f = 0; ok && f < frames.size(); ++f) {
    LONG written = 0;
    LONG bytes = 0;
    ok = WINE_CHECK_EQ(AVIStreamWrite(stream, static_cast<LONG>(f), 1, frames[f].data(),
                                      static_cast<LONG>(size), AVIIF_KEYFRAME, &written, &bytes),
                       AVIERR_OK);
  }
  CloseVideoFile(file, stream);
  if (!ok) return;
  WINE_CHECK(WriteFileBytes(
      Join(dir, std::string(c.name) + (c.bits == 16 ? ".yuy2" : "-source.rgb")), source));
  *manifest += std::string(c.name) + (c.bits == 16 ? " yuy2 " : " rgb ") + SizeText(c.clip) + "\n";
}

void WriteCaptureFiles(const std::string& dir) {
  std::string manifest;
  for (const CaptureCase& c : kCaptureCases)
    RunCase(c.name, [&] { WriteCaptureFile(c, dir, &manifest); });
  WINE_CHECK(WriteFileBytes(Join(dir, "capture-files.txt"), manifest));
}

void ReadToolFiles(const std::string& dir) {
  for (const ToolCase& c : kToolCases) RunCase(c.name, [&] { ReadToolFile(c, dir); });
  RunCase(kSegmentedCase.name, [&] { ReadSegmentedToolFile(dir); });
}

std::string TemporaryFolder() {
  char base[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, base);
  std::string dir =
      std::string(base, length) + "ovidrax-avi-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (!(argc == 1 || (argc == 3 && (mode == "write" || mode == "read")))) {
    std::printf("usage: avi_library_wine_test [write DIR | read DIR]\n");
    return 2;
  }
  ClearProfiles();
  AVIFileInit();
  std::vector<std::string> files;
  if (argc == 1) {
    const std::string dir = TemporaryFolder();
    RunPlatformCases(dir, &files);
    for (const std::string& file : files) DeleteFileA(file.c_str());
    RemoveDirectoryA(dir.c_str());
  } else if (mode == "write") {
    RunPlatformCases(argv[2], &files);
    WriteToolSources(argv[2]);
    WriteCaptureFiles(argv[2]);
  } else {
    ReadToolFiles(argv[2]);
  }
  AVIFileExit();
  ClearProfiles();
  return WineExitCode();
}
