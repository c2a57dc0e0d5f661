// SPDX-License-Identifier: BSD-2-Clause
// The installed codec under the platform's compression manager: listed and described, YUY2 and
// RGB24 clips compressed (ICCompress and the manager's ICSeqCompressFrame) with inter-frame coding
// and the trial on and off, and decompressed to YUY2, RGB24 and RGB32 with ICDecompress, delta
// frames marked ICDECOMPRESS_NOTKEYFRAME, every frame compared bit for bit.
#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <cstdio>
#include <cwchar>
#include <thread>
#include <vector>

#include "codec/frame_encoder.h"
#include "tests/wine/wine_check.h"
#include "tests/wine/wine_clips.h"
#include "tests/wine/wine_codec.h"
#include "tests/wine/wine_memory.h"
#include "tests/wine/wine_profile.h"

namespace {

struct MotionCase {
  const char* name;
  bool motion;
  bool ensure;
};

constexpr MotionCase kMotionCases[] = {
    {"motion off", false, false},
    {"motion on", true, false},
    {"motion and trial on", true, true},
    {"trial alone (implies motion)", false, true},
};

std::vector<std::vector<std::uint8_t>> Yuy2Clip() {
  std::vector<std::vector<std::uint8_t>> clip;
  for (int f = 0; f < kClipFrames; ++f) clip.push_back(Yuy2ClipFrame(f));
  return clip;
}

std::vector<std::vector<std::uint8_t>> RgbClip(int pixel_bytes) {
  std::vector<std::vector<std::uint8_t>> clip;
  for (int f = 0; f < kClipFrames; ++f) clip.push_back(RgbClipFrame(f, pixel_bytes));
  return clip;
}

// The key-frame pattern a motion setting must give for the clip: all key frames without motion;
// with motion frames 0 and 64 (the forced key frame); with the trial also the flat frame 30,
// which codes smaller on its own than as the difference to a textured picture. A trial-promoted
// frame restarts the count, so 64 is then not forced.
void CheckKeyFrames(const std::vector<CodedFrame>& coded, const MotionCase& c) {
  if (!WINE_CHECK_EQ(coded.size(), kClipFrames)) return;
  if (!c.motion && !c.ensure) {
    WINE_CHECK_EQ(CountKeyFrames(coded), kClipFrames);
    return;
  }
  WINE_CHECK(coded[0].key);
  WINE_CHECK(!coded[1].key);
  WINE_CHECK(!coded[kFlatFrame + 1].key);  // identical to the frame before: all residuals 0
  if (c.ensure) {
    WINE_CHECK(coded[kFlatFrame].key);
  } else {
    WINE_CHECK(!coded[kFlatFrame].key);
    WINE_CHECK(coded[64].key);
    WINE_CHECK_EQ(CountKeyFrames(coded), 2);
  }
}

void CheckCodecIsListed() {
  bool found = false;
  ICINFO info{};
  for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
    if ((info.fccHandler & 0xdfdfdfdfu) == kOvrx) found = true;
  }
  WINE_CHECK(found);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_QUERY);
  if (!WINE_CHECK(codec != nullptr)) return;
  ICINFO own{};
  WINE_CHECK_EQ(ICGetInfo(codec, &own, sizeof own), sizeof own);
  WINE_CHECK(std::wcscmp(own.szName, L"ovidrax") == 0);
  WINE_CHECK(std::wcscmp(own.szDescription, L"ovidrax v1.3.1") == 0);
  WINE_CHECK_EQ(own.dwVersion, 0x00010003);
  WINE_CHECK_EQ(own.fccHandler, kOvrx);
  // The answers to the parameter -1: a configuration dialog and an About box exist.
  WINE_CHECK(ICQueryConfigure(codec));
  WINE_CHECK(ICQueryAbout(codec));
  DWORD quality = 0;
  WINE_CHECK_EQ(
      ICSendMessage(codec, ICM_GETDEFAULTQUALITY, reinterpret_cast<DWORD_PTR>(&quality), 0),
      ICERR_OK);
  WINE_CHECK_EQ(quality, 7500);
  WINE_CHECK_EQ(ICClose(codec), ICERR_OK);
}

void CheckNegotiation() {
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  BITMAPINFOHEADER yuy2 = PictureHeader(640, 480, 16, kYuy2);
  BITMAPINFOHEADER rgb24 = PictureHeader(640, 480, 24, BI_RGB);
  BITMAPINFOHEADER rgb32 = PictureHeader(640, 480, 32, BI_RGB);
  BITMAPINFOHEADER out{};
  WINE_CHECK_EQ(ICCompressQuery(codec, &yuy2, nullptr), ICERR_OK);
  WINE_CHECK_EQ(ICCompressGetFormat(codec, &yuy2, &out), ICERR_OK);
  WINE_CHECK_EQ(out.biCompression, kOvrx);
  WINE_CHECK_EQ(out.biBitCount, 16);
  // Room for the largest frame the coder can write, whatever the picture: the host sizes its
  // buffers from this answer or from the proposed biSizeImage.
  const DWORD worst = static_cast<DWORD>(WorstCaseCodedSize(640u * 480u * 2u));
  WINE_CHECK_EQ(out.biSizeImage, worst);
  WINE_CHECK_EQ(ICCompressGetSize(codec, &yuy2, &out), worst);
  WINE_CHECK_EQ(ICCompressGetFormat(codec, &rgb24, &out), ICERR_OK);
  WINE_CHECK_EQ(out.biBitCount, 24);
  WINE_CHECK_EQ(out.biSizeImage, worst);
  WINE_CHECK_EQ(ICCompressGetSize(codec, &rgb24, &out), worst);
  // 32-bit RGB only inside one particular host, which this program is not.
  WINE_CHECK(ICCompressQuery(codec, &rgb32, nullptr) != ICERR_OK);
  BITMAPINFOHEADER plain = PictureHeader(640, 480, 16, kYuy2);
  WINE_CHECK_EQ(ICCompressQuery(codec, &rgb24, &plain), ICERR_OK);
  ICClose(codec);
}

// What hosts send after a failed format change: sequence messages without records or with
// null headers, before and after a refused begin. Each is refused and the instance stays usable.
void CheckMessagesWithoutRecords() {
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  BITMAPINFOHEADER rgb32 = PictureHeader(kClipWidth, kClipHeight, 32, BI_RGB);
  BITMAPINFOHEADER coded = PictureHeader(kClipWidth, kClipHeight, 16, kOvrx);
  WINE_CHECK(ICCompressBegin(codec, &rgb32, &coded) != ICERR_OK);
  WINE_CHECK(ICCompressBegin(codec, nullptr, nullptr) != ICERR_OK);
  std::vector<std::uint8_t> picture(kClipWidth * kClipHeight * 4);
  std::vector<std::uint8_t> output(picture.size() * 3);
  ICCOMPRESS empty{};
  ICDECOMPRESS empty_decompress{};
  const auto send = [&](UINT message, void* record) {
    return ICSendMessage(codec, message, reinterpret_cast<DWORD_PTR>(record), sizeof empty);
  };
  for (int begun = 0; begun < 2; ++begun) {
    WINE_CHECK(send(ICM_COMPRESS, nullptr) != ICERR_OK);
    WINE_CHECK(send(ICM_COMPRESS, &empty) != ICERR_OK);
    ICCOMPRESS headers_missing{};
    headers_missing.lpInput = picture.data();
    headers_missing.lpOutput = output.data();
    WINE_CHECK(send(ICM_COMPRESS, &headers_missing) != ICERR_OK);
    WINE_CHECK(send(ICM_DECOMPRESS, nullptr) != ICERR_OK);
    WINE_CHECK(send(ICM_DECOMPRESS, &empty_decompress) != ICERR_OK);
    // The second round inside a begun sequence.
    BITMAPINFOHEADER yuy2 = PictureHeader(kClipWidth, kClipHeight, 16, kYuy2);
    if (begun == 0) WINE_CHECK_EQ(ICCompressBegin(codec, &yuy2, &coded), ICERR_OK);
  }
  ICCompressEnd(codec);
  // Still a working codec afterwards.
  const std::vector<std::vector<std::uint8_t>> clip = {Yuy2ClipFrame(0), Yuy2ClipFrame(1)};
  BITMAPINFOHEADER coded_format{};
  const std::vector<CodedFrame> frames =
      CompressFrames(codec, PictureHeader(kClipWidth, kClipHeight, 16, kYuy2), clip, &coded_format);
  CheckSamePictures(DecompressFrames(codec, coded_format,
                                     PictureHeader(kClipWidth, kClipHeight, 16, kYuy2), frames),
                    clip);
  ICClose(codec);
}

// Hosts close instances in the middle of a sequence, and the manager unloads the DLL whenever
// the last instance closes. Neither may cost the host memory: ICClose must free the instance and
// its full-HD buffers (about 20 MB a sequence, more than a 32-bit process has after 100 opens),
// and a load and unload of the DLL must leave nothing behind.
void CheckCloseFreesEverything() {
  BITMAPINFOHEADER yuy2 = PictureHeader(1920, 1080, 16, kYuy2);
  BITMAPINFOHEADER coded{};
  SetMotion(true, true);
  SIZE_T before = 0;
  for (int i = 0; i < 300; ++i) {
    HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
    if (!WINE_CHECK(codec != nullptr)) break;
    WINE_CHECK_EQ(ICCompressGetFormat(codec, &yuy2, &coded), ICERR_OK);
    const bool compress = i % 2 == 0;
    const LRESULT begun =
        compress ? ICCompressBegin(codec, &yuy2, &coded) : ICDecompressBegin(codec, &coded, &yuy2);
    ICClose(codec);  // no end message
    if (!WINE_CHECK_EQ(begun, ICERR_OK)) {
      std::printf("  open %d: the begin failed\n", i);
      break;
    }
    if (i == 1) before = CommittedBytes();
  }
  const SIZE_T after = CommittedBytes();
  const long long grown_mb =
      (static_cast<long long>(after) - static_cast<long long>(before)) / (1024 * 1024);
  std::printf("  committed memory grew by %lld MB\n", grown_mb);
  WINE_CHECK(grown_mb < 4);
  ClearProfiles();
}

// Programs compress several streams at once, each instance on its own thread. Every thread's
// frames must equal those of a lone run: instances share nothing but read-only module state.
void CheckInstancesOnThreads() {
  SetMotion(true, true);
  const std::vector<std::vector<std::uint8_t>> clip = Yuy2Clip();
  const BITMAPINFOHEADER in = PictureHeader(kClipWidth, kClipHeight, 16, kYuy2);
  HIC lone = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(lone != nullptr)) return;
  const std::vector<CodedFrame> expected = CompressFrames(lone, in, clip, nullptr);
  ICClose(lone);

  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  // Per thread: rounds whose coded frames or decoded pictures differed.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
      if (codec == nullptr) {
        wrong[t] = kRounds;
        return;
      }
      for (int round = 0; round < kRounds; ++round) {
        BITMAPINFOHEADER coded_format{};
        const std::vector<CodedFrame> coded = CompressFrames(codec, in, clip, &coded_format);
        bool same = coded.size() == expected.size();
        for (std::size_t f = 0; same && f < coded.size(); ++f)
          same = coded[f].bytes == expected[f].bytes && coded[f].key == expected[f].key;
        same = same && DecompressFrames(codec, coded_format, in, coded) == clip;
        wrong[t] += same ? 0 : 1;
      }
      ICClose(codec);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) WINE_CHECK_EQ(wrong[t], 0);
  ClearProfiles();
}

// The pictures the codec must deliver in an RGB output of out_bytes per pixel: the YUY2 picture
// converted, or for an RGB source its trip through YUY2.
std::vector<std::vector<std::uint8_t>> ExpectedRgb(
    const std::vector<std::vector<std::uint8_t>>& clip, int in_bytes, int out_bytes) {
  std::vector<std::vector<std::uint8_t>> expected;
  for (const std::vector<std::uint8_t>& frame : clip) {
    if (in_bytes != 2) {
      expected.push_back(ThroughYuy2(frame, in_bytes, out_bytes));
      continue;
    }
    std::vector<std::uint8_t> rgb(
        PictureHeader(kClipWidth, kClipHeight, static_cast<WORD>(out_bytes * 8), BI_RGB)
            .biSizeImage);
    if (out_bytes == 3) {
      Yuy2ToRgb24(frame.data(), rgb.data(), kClipWidth, kClipHeight);
    } else {
      Yuy2ToRgb32(frame.data(), rgb.data(), kClipWidth, kClipHeight);
    }
    expected.push_back(std::move(rgb));
  }
  return expected;
}

// Every output the codec offers for a stream: YUY2 (YUY2 sources only), RGB24 and RGB32, each
// decoded through ICDecompress with the delta frames marked.
void CheckEveryOutput(HIC codec, const BITMAPINFOHEADER& coded_format,
                      const std::vector<CodedFrame>& coded,
                      const std::vector<std::vector<std::uint8_t>>& clip, int in_bytes) {
  if (in_bytes == 2) {
    const BITMAPINFOHEADER out = PictureHeader(kClipWidth, kClipHeight, 16, kYuy2);
    CheckSamePictures(DecompressFrames(codec, coded_format, out, coded), clip);
  }
  for (int out_bytes : {3, 4}) {
    const BITMAPINFOHEADER out =
        PictureHeader(kClipWidth, kClipHeight, static_cast<WORD>(out_bytes * 8), BI_RGB);
    CheckSamePictures(DecompressFrames(codec, coded_format, out, coded),
                      ExpectedRgb(clip, in_bytes, out_bytes));
  }
}

// A player that seeks starts at a key frame with a fresh sequence: from the forced key frame 64
// on, the delta frames after it rebuild the same pictures.
void CheckFromLaterKeyFrame(HIC codec, const BITMAPINFOHEADER& coded_format,
                            const std::vector<CodedFrame>& coded,
                            const std::vector<std::vector<std::uint8_t>>& clip, int in_bytes) {
  if (!WINE_CHECK(coded.size() == clip.size() && coded[64].key && !coded[65].key)) return;
  const std::vector<CodedFrame> tail(coded.begin() + 64, coded.end());
  const std::vector<std::vector<std::uint8_t>> tail_clip(clip.begin() + 64, clip.end());
  const BITMAPINFOHEADER out = in_bytes == 2 ? PictureHeader(kClipWidth, kClipHeight, 16, kYuy2)
                                             : PictureHeader(kClipWidth, kClipHeight, 24, BI_RGB);
  const std::vector<std::vector<std::uint8_t>> expected =
      in_bytes == 2 ? tail_clip : ExpectedRgb(tail_clip, in_bytes, 3);
  CheckSamePictures(DecompressFrames(codec, coded_format, out, tail), expected);
}

// ICCompress frame by frame as editing programs do, for YUY2 (pixel_bytes 2) or RGB24 input.
void CheckCompressRoundTrip(const MotionCase& c, int pixel_bytes) {
  SetMotion(c.motion, c.ensure);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  const bool rgb = pixel_bytes == 3;
  const std::vector<std::vector<std::uint8_t>> clip = rgb ? RgbClip(3) : Yuy2Clip();
  const BITMAPINFOHEADER in = rgb ? PictureHeader(kClipWidth, kClipHeight, 24, BI_RGB)
                                  : PictureHeader(kClipWidth, kClipHeight, 16, kYuy2);
  BITMAPINFOHEADER coded_format{};
  const std::vector<CodedFrame> coded = CompressFrames(codec, in, clip, &coded_format);
  CheckKeyFrames(coded, c);
  WINE_CHECK_EQ(coded_format.biCompression, kOvrx);
  WINE_CHECK_EQ(coded_format.biBitCount, rgb ? 24 : 16);
  // The proposed playback format: YUY2 for a YUY2 stream, RGB24 for an RGB24 one.
  BITMAPINFOHEADER proposed{};
  WINE_CHECK_EQ(ICDecompressGetFormat(codec, &coded_format, &proposed), ICERR_OK);
  WINE_CHECK_EQ(proposed.biCompression, rgb ? BI_RGB : kYuy2);
  WINE_CHECK_EQ(proposed.biBitCount, rgb ? 24 : 16);
  CheckEveryOutput(codec, coded_format, coded, clip, pixel_bytes);
  if (c.motion && !c.ensure) CheckFromLaterKeyFrame(codec, coded_format, coded, clip, pixel_bytes);
  ICClose(codec);
}

// The manager's own sequence calls, as capture programs use them, for YUY2 and RGB24 input.
void CheckSequenceCompress(const MotionCase& c, int pixel_bytes) {
  SetMotion(c.motion, c.ensure);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  const bool rgb = pixel_bytes == 3;
  const std::vector<std::vector<std::uint8_t>> clip = rgb ? RgbClip(3) : Yuy2Clip();
  BITMAPINFO in{};
  in.bmiHeader = rgb ? PictureHeader(kClipWidth, kClipHeight, 24, BI_RGB)
                     : PictureHeader(kClipWidth, kClipHeight, 16, kYuy2);
  COMPVARS vars{};
  vars.cbSize = sizeof vars;
  vars.dwFlags = ICMF_COMPVARS_VALID;
  vars.hic = codec;
  vars.fccType = ICTYPE_VIDEO;
  vars.fccHandler = kOvrx;
  vars.lQ = ICQUALITY_DEFAULT;
  vars.lKey = 0;
  std::vector<CodedFrame> coded;
  if (WINE_CHECK(ICSeqCompressFrameStart(&vars, &in))) {
    for (const std::vector<std::uint8_t>& frame : clip) {
      BOOL key = FALSE;
      LONG size = static_cast<LONG>(vars.lpbiOut->bmiHeader.biSizeImage);
      const auto* bytes = static_cast<const std::uint8_t*>(
          ICSeqCompressFrame(&vars, 0, const_cast<std::uint8_t*>(frame.data()), &key, &size));
      if (!WINE_CHECK(bytes != nullptr && size > 0)) break;
      // This host answers FALSE in key for every frame: it tests the ICCOMPRESS record's
      // dwFlags for AVIIF_KEYFRAME instead of the flags word the codec wrote. Its state is that
      // record, so the codec's own answer is read from there.
      if (vars.cbState == sizeof(ICCOMPRESS)) {
        const auto* state = static_cast<const ICCOMPRESS*>(vars.lpState);
        if (state->lpdwFlags != nullptr) key = (*state->lpdwFlags & AVIIF_KEYFRAME) != 0;
      }
      coded.push_back({std::vector<std::uint8_t>(bytes, bytes + size), key != FALSE});
    }
  }
  BITMAPINFOHEADER coded_format =
      vars.lpbiOut != nullptr ? vars.lpbiOut->bmiHeader : BITMAPINFOHEADER{};
  ICSeqCompressFrameEnd(&vars);
  CheckKeyFrames(coded, c);
  WINE_CHECK_EQ(coded_format.biBitCount, rgb ? 24 : 16);

  CheckEveryOutput(codec, coded_format, coded, clip, pixel_bytes);
  ICCompressorFree(&vars);  // closes the codec
}

}  // namespace

int main() {
  ClearProfiles();
  RunCase("codec listed and described", CheckCodecIsListed);
  RunCase("negotiation answers", CheckNegotiation);
  RunCase("sequence messages without records", CheckMessagesWithoutRecords);
  RunCase("close frees the instance and its buffers", CheckCloseFreesEverything);
  RunCase("instances on four threads at once", CheckInstancesOnThreads);
  for (const MotionCase& c : kMotionCases) {
    char name[96];
    std::snprintf(name, sizeof name, "YUY2 round trip, ICCompress, %s", c.name);
    RunCase(name, [&] { CheckCompressRoundTrip(c, 2); });
    std::snprintf(name, sizeof name, "RGB24 round trip, ICCompress, %s", c.name);
    RunCase(name, [&] { CheckCompressRoundTrip(c, 3); });
    std::snprintf(name, sizeof name, "YUY2 round trip, ICSeqCompressFrame, %s", c.name);
    RunCase(name, [&] { CheckSequenceCompress(c, 2); });
    std::snprintf(name, sizeof name, "RGB24 round trip, ICSeqCompressFrame, %s", c.name);
    RunCase(name, [&] { CheckSequenceCompress(c, 3); });
  }
  ClearProfiles();
  return WineExitCode();
}
