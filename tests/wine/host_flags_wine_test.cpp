// SPDX-License-Identifier: BSD-2-Clause
// What the codec proposes and accepts depends on the host program's name. This program checks
// the answers for whatever name it runs under: host_names_wine_test.sh runs copies of it named
// premiere.exe, VEDITOR.EXE and AfterFX.exe; under its own name it is any other host.
#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <string>
#include <vector>

#include "tests/wine/wine_check.h"
#include "tests/wine/wine_clips.h"
#include "tests/wine/wine_codec.h"
#include "tests/wine/wine_profile.h"

namespace {

// 0 for any host, 1 for the editors that want RGB output, 2 for the one that sends RGB32.
int ExpectedFlags() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, length);
  name = name.substr(name.find_last_of('\\') + 1);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (name == "premiere.exe" || name == "veditor.exe") return 1;
  if (name == "afterfx.exe") return 2;
  return 0;
}

void CheckProposedOutput(int flags) {
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_DECOMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  BITMAPINFOHEADER in = PictureHeader(64, 32, 16, kOvrx);
  BITMAPINFOHEADER out{};
  // No profile: the host decides.
  WINE_CHECK_EQ(ICDecompressGetFormat(codec, &in, &out), ICERR_OK);
  WINE_CHECK_EQ(out.biBitCount, flags == 1 ? 24 : 16);
  WINE_CHECK_EQ(out.biCompression, flags == 1 ? BI_RGB : kYuy2);
  WINE_CHECK_EQ(out.biSizeImage, 64 * 32 * (flags == 1 ? 3 : 2));
  // An explicit setting wins over the host's default, either way.
  SetProfile("ovidrax.ini", "debug", "rgboutput", "0");
  WINE_CHECK_EQ(ICDecompressGetFormat(codec, &in, &out), ICERR_OK);
  WINE_CHECK_EQ(out.biBitCount, 16);
  SetProfile("ovidrax.ini", "debug", "rgboutput", "1");
  WINE_CHECK_EQ(ICDecompressGetFormat(codec, &in, &out), ICERR_OK);
  WINE_CHECK_EQ(out.biBitCount, 24);
  ClearProfiles();
  ICClose(codec);
}

void CheckRgb32Input(int flags) {
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  BITMAPINFOHEADER in = PictureHeader(kClipWidth, kClipHeight, 32, BI_RGB);
  BITMAPINFOHEADER out{};
  if (flags != 2) {
    WINE_CHECK(ICCompressQuery(codec, &in, nullptr) != ICERR_OK);
    WINE_CHECK(ICCompressGetFormat(codec, &in, &out) != ICERR_OK);
    ICClose(codec);
    return;
  }
  WINE_CHECK_EQ(ICCompressQuery(codec, &in, nullptr), ICERR_OK);
  WINE_CHECK_EQ(ICCompressGetFormat(codec, &in, &out), ICERR_OK);
  WINE_CHECK_EQ(out.biBitCount, 32);
  BITMAPINFOHEADER as_rgb24 = out;
  as_rgb24.biBitCount = 24;
  WINE_CHECK(ICCompressQuery(codec, &in, &as_rgb24) != ICERR_OK);

  SetMotion(true, false);
  std::vector<std::vector<std::uint8_t>> clip;
  for (int f = 0; f < 8; ++f) clip.push_back(RgbClipFrame(f, 4));
  BITMAPINFOHEADER coded_format{};
  const std::vector<CodedFrame> coded = CompressFrames(codec, in, clip, &coded_format);
  BITMAPINFOHEADER proposed{};
  WINE_CHECK_EQ(ICDecompressGetFormat(codec, &coded_format, &proposed), ICERR_OK);
  WINE_CHECK_EQ(proposed.biBitCount, 32);
  WINE_CHECK_EQ(proposed.biCompression, BI_RGB);
  std::vector<std::vector<std::uint8_t>> expected;
  for (const std::vector<std::uint8_t>& frame : clip) expected.push_back(ThroughYuy2(frame, 4, 4));
  CheckSamePictures(DecompressFrames(codec, coded_format, proposed, coded), expected);
  ClearProfiles();
  ICClose(codec);
}

}  // namespace

int main() {
  ClearProfiles();
  const int flags = ExpectedFlags();
  std::printf("host flags expected: %d\n", flags);
  RunCase("proposed output for this host", [&] { CheckProposedOutput(flags); });
  RunCase("RGB32 input for this host", [&] { CheckRgb32Input(flags); });
  return WineExitCode();
}
