// SPDX-License-Identifier: BSD-2-Clause
// The installed codec under the platform's compression manager, driven as hosts other than a
// careful editor drive it: output buffers of exactly the size the host's header declares, with
// guard bytes after them, at widths where the RGB24 row padding differs; a host that never sends
// a begin, passes no previous picture, or begins decompression with the compressed format as its
// output; and the driver information such hosts build their streams from.
#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/colour_conversion.h"
#include "tests/wine/wine_check.h"
#include "tests/wine/wine_clips.h"
#include "tests/wine/wine_codec.h"
#include "tests/wine/wine_profile.h"

namespace {

constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kHeight = 5;

// A host buffer of exactly size bytes, followed by guard bytes that nothing may touch.
struct GuardedBuffer {
  explicit GuardedBuffer(std::size_t bytes) : size(bytes), storage(bytes + kGuard, kGuardByte) {}
  std::uint8_t* data() { return storage.data(); }
  bool GuardsIntact() const {
    for (std::size_t i = size; i < storage.size(); ++i)
      if (storage[i] != kGuardByte) return false;
    return true;
  }
  bool Untouched() const {
    for (std::uint8_t b : storage)
      if (b != kGuardByte) return false;
    return true;
  }
  std::vector<std::uint8_t> Bytes() const {
    return {storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(size)};
  }
  std::size_t size;
  std::vector<std::uint8_t> storage;
};

// A YUY2 picture of noise: close to the largest coded frame.
std::vector<std::uint8_t> NoisePicture(std::size_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> p(bytes);
  for (std::uint8_t& b : p) b = static_cast<std::uint8_t>(NextNoise(seed));
  return p;
}

void CheckDriverInformation() {
  struct Case {
    bool motion;
    bool ensure;
    DWORD flags;
  };
  constexpr DWORD kTemporal = VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC | VIDCF_FASTTEMPORALD;
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  for (const Case c : {Case{false, false, 0}, Case{true, false, kTemporal},
                       Case{false, true, kTemporal}, Case{false, false, 0}}) {
    SetMotion(c.motion, c.ensure);  // read at the call: the same instance answers differently
    ICINFO info{};
    WINE_CHECK_EQ(ICGetInfo(codec, &info, sizeof info), sizeof info);
    WINE_CHECK_EQ(info.dwFlags, c.flags);
  }
  ICClose(codec);
  ClearProfiles();
}

// Compresses one YUY2 picture of the given width into a buffer of exactly ICCompressGetSize
// bytes; returns the coded frame (empty on failure).
std::vector<std::uint8_t> CompressExact(HIC codec, BITMAPINFOHEADER in,
                                        const std::vector<std::uint8_t>& picture,
                                        BITMAPINFOHEADER* coded_format) {
  BITMAPINFOHEADER out{};
  if (!WINE_CHECK_EQ(ICCompressGetFormat(codec, &in, &out), ICERR_OK)) return {};
  const DWORD told = ICCompressGetSize(codec, &in, &out);
  GuardedBuffer coded(told);
  GuardedBuffer input(in.biSizeImage);
  std::memcpy(input.data(), picture.data(), picture.size());
  if (!WINE_CHECK_EQ(ICCompressBegin(codec, &in, &out), ICERR_OK)) return {};
  DWORD ckid = 0, flags = 0;
  const DWORD r = ICCompress(codec, ICCOMPRESS_KEYFRAME, &out, coded.data(), &in, input.data(),
                             &ckid, &flags, 0, 0, ICQUALITY_DEFAULT, nullptr, nullptr);
  ICCompressEnd(codec);
  if (!WINE_CHECK_EQ(r, ICERR_OK)) return {};
  WINE_CHECK(coded.GuardsIntact());
  WINE_CHECK(input.GuardsIntact());
  if (!WINE_CHECK(out.biSizeImage > 0 && out.biSizeImage <= told)) return {};
  *coded_format = out;
  std::vector<std::uint8_t> bytes = coded.Bytes();
  bytes.resize(out.biSizeImage);
  return bytes;
}

// The three outputs at one width: the accepted header with its exact buffer delivers the picture
// and leaves the header as it was; each too-short header is refused by the query and the begin,
// and a frame sent with it inside a sequence writes nothing.
void CheckOutputsAtWidth(int width) {
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  const auto w = static_cast<DWORD>(width);
  const DWORD rgb24_rows = Rgb24Stride(width) * kHeight;
  BITMAPINFOHEADER yuy2_in = PictureHeader(width, kHeight, 16, kYuy2);
  if (width % 2 != 0) {
    // Odd widths cannot be coded as YUY2: refused everywhere, nothing written.
    BITMAPINFOHEADER rgb_in = PictureHeader(width, kHeight, 24, BI_RGB);
    WINE_CHECK_EQ(ICCompressQuery(codec, &rgb_in, nullptr), ICERR_BADFORMAT);
    BITMAPINFOHEADER compressed = PictureHeader(width, kHeight, 24, kOvrx);
    compressed.biSizeImage = 0;
    WINE_CHECK_EQ(ICDecompressQuery(codec, &compressed, &rgb_in), ICERR_BADFORMAT);
    GuardedBuffer input(rgb_in.biSizeImage);
    GuardedBuffer output(rgb24_rows * 6);
    DWORD flags = 0x5A5A;
    WINE_CHECK(ICCompress(codec, 0, &compressed, output.data(), &rgb_in, input.data(), nullptr,
                          &flags, 0, 0, 0, nullptr, nullptr) != ICERR_OK);
    WINE_CHECK(output.Untouched());
    WINE_CHECK_EQ(flags, 0x5A5A);
    ICClose(codec);
    return;
  }
  const std::vector<std::uint8_t> picture = NoisePicture(w * kHeight * 2, w);
  BITMAPINFOHEADER coded_format{};
  std::vector<std::uint8_t> coded = CompressExact(codec, yuy2_in, picture, &coded_format);
  if (coded.empty()) {
    ICClose(codec);
    return;
  }
  coded_format.biSizeImage = static_cast<DWORD>(coded.size());

  struct Output {
    const char* name;
    BITMAPINFOHEADER good;
    DWORD short_size;  // a declared size one that is too small
    std::vector<std::uint8_t> expected;
  };
  std::vector<std::uint8_t> rgb24(rgb24_rows), rgb32(w * 4 * kHeight);
  Yuy2ToRgb24(picture.data(), rgb24.data(), width, kHeight);
  Yuy2ToRgb32(picture.data(), rgb32.data(), width, kHeight);
  // RGB24 rows are padded to 4 bytes at every width; width x 3 x height (the unpadded size some
  // hosts compute) is short by the padding of every row.
  const Output outputs[] = {
      {"RGB24", PictureHeader(width, kHeight, 24, BI_RGB), w * 3 * kHeight, rgb24},
      {"RGB32", PictureHeader(width, kHeight, 32, BI_RGB), w * 4 * kHeight - 1, rgb32},
      {"YUY2", PictureHeader(width, kHeight, 16, kYuy2), w * 2 * kHeight - 1, picture},
  };
  for (const Output& o : outputs) {
    std::printf("  width %d, %s: %lu bytes, refused at %lu\n", width, o.name,
                static_cast<unsigned long>(o.good.biSizeImage),
                static_cast<unsigned long>(o.short_size));
    BITMAPINFOHEADER good = o.good;
    BITMAPINFOHEADER lying = o.good;
    lying.biSizeImage = o.short_size;
    WINE_CHECK_EQ(ICDecompressQuery(codec, &coded_format, &good), ICERR_OK);
    WINE_CHECK_EQ(ICDecompressQuery(codec, &coded_format, &lying), ICERR_BADFORMAT);
    WINE_CHECK_EQ(ICDecompressBegin(codec, &coded_format, &lying), ICERR_BADFORMAT);
    if (!WINE_CHECK_EQ(ICDecompressBegin(codec, &coded_format, &good), ICERR_OK)) continue;
    GuardedBuffer short_picture(o.short_size);
    WINE_CHECK(ICDecompress(codec, 0, &coded_format, coded.data(), &lying, short_picture.data()) !=
               ICERR_OK);
    WINE_CHECK(short_picture.Untouched());
    GuardedBuffer delivered(good.biSizeImage);
    WINE_CHECK_EQ(ICDecompress(codec, 0, &coded_format, coded.data(), &good, delivered.data()),
                  ICERR_OK);
    WINE_CHECK(delivered.GuardsIntact());
    WINE_CHECK(delivered.Bytes() == o.expected);
    // The host's header (often its media type) is as it passed it.
    WINE_CHECK(std::memcmp(&good, &o.good, sizeof good) == 0);
    ICDecompressEnd(codec);
  }
  ICClose(codec);
}

// RGB24 input at a padded width into an output buffer of exactly the told size: the frame stays
// inside it and decodes back to the input's trip through YUY2.
void CheckRgb24InputAtWidth(int width) {
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  BITMAPINFOHEADER in = PictureHeader(width, kHeight, 24, BI_RGB);
  const std::vector<std::uint8_t> picture =
      NoisePicture(in.biSizeImage, static_cast<std::uint32_t>(width) * 3);
  BITMAPINFOHEADER coded_format{};
  std::vector<std::uint8_t> coded = CompressExact(codec, in, picture, &coded_format);
  if (!coded.empty()) {
    coded_format.biSizeImage = static_cast<DWORD>(coded.size());
    std::vector<std::uint8_t> yuy2(static_cast<std::size_t>(width) * kHeight * 2);
    std::vector<std::uint8_t> expected(in.biSizeImage);
    Rgb24ToYuy2(picture.data(), yuy2.data(), width, kHeight);
    Yuy2ToRgb24(yuy2.data(), expected.data(), width, kHeight);
    BITMAPINFOHEADER out = in;
    GuardedBuffer delivered(out.biSizeImage);
    WINE_CHECK_EQ(ICDecompressBegin(codec, &coded_format, &out), ICERR_OK);
    WINE_CHECK_EQ(ICDecompress(codec, 0, &coded_format, coded.data(), &out, delivered.data()),
                  ICERR_OK);
    ICDecompressEnd(codec);
    WINE_CHECK(delivered.GuardsIntact());
    WINE_CHECK(delivered.Bytes() == expected);
  }
  ICClose(codec);
}

// A capture host's way: query and format, then frames with no begin and no previous picture.
// The first frame begins the sequence; with inter-frame coding on the others are delta frames,
// and the clip decodes exactly. Headers a begin would refuse are refused frame by frame.
void CheckFramesWithoutBegin() {
  SetMotion(true, false);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  BITMAPINFOHEADER in = PictureHeader(kClipWidth, kClipHeight, 16, kYuy2);
  BITMAPINFOHEADER out{};
  WINE_CHECK_EQ(ICCompressQuery(codec, &in, nullptr), ICERR_OK);
  WINE_CHECK_EQ(ICCompressGetFormat(codec, &in, &out), ICERR_OK);
  const DWORD told = out.biSizeImage;
  std::vector<std::uint8_t> buffer(told);

  BITMAPINFOHEADER wrong_out = out;
  wrong_out.biBitCount = 24;  // an RGB24-sourced stream: not from YUY2 input
  GuardedBuffer untouched(told);
  DWORD flags = 0x5A5A;
  const std::vector<std::uint8_t> first = Yuy2ClipFrame(0);
  WINE_CHECK_EQ(static_cast<LONG>(ICCompress(codec, 0, &wrong_out, untouched.data(), &in,
                                             const_cast<std::uint8_t*>(first.data()), nullptr,
                                             &flags, 0, 0, 0, nullptr, nullptr)),
                ICERR_BADFORMAT);
  WINE_CHECK(untouched.Untouched());
  WINE_CHECK_EQ(flags, 0x5A5A);

  std::vector<CodedFrame> coded;
  std::vector<std::vector<std::uint8_t>> clip;
  for (int f = 0; f < 8; ++f) {
    clip.push_back(Yuy2ClipFrame(f));
    DWORD ckid = 0;
    flags = 0;
    out.biSizeImage = told;
    const DWORD r = ICCompress(codec, 0, &out, buffer.data(), &in, clip.back().data(), &ckid,
                               &flags, f, 0, ICQUALITY_DEFAULT, nullptr, nullptr);
    if (!WINE_CHECK_EQ(r, ICERR_OK)) break;
    coded.push_back({std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + out.biSizeImage),
                     (flags & AVIIF_KEYFRAME) != 0});
  }
  ICCompressEnd(codec);
  if (WINE_CHECK_EQ(coded.size(), 8)) {
    WINE_CHECK(coded[0].key);
    WINE_CHECK_EQ(CountKeyFrames(coded), 1);
  }
  out.biSizeImage = told;
  CheckSamePictures(DecompressFrames(codec, out, in, coded), clip);
  ICClose(codec);
  ClearProfiles();
}

// A player that begins with the compressed format as its output after querying the one it
// means: the first frame's output is taken, and a frame with another output is refused.
void CheckDecompressBeginWithTheCompressedFormat() {
  SetMotion(true, false);
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  std::vector<std::vector<std::uint8_t>> clip;
  for (int f = 0; f < 4; ++f) clip.push_back(Yuy2ClipFrame(f));
  BITMAPINFOHEADER coded_format{};
  const std::vector<CodedFrame> coded =
      CompressFrames(codec, PictureHeader(kClipWidth, kClipHeight, 16, kYuy2), clip, &coded_format);
  if (!WINE_CHECK_EQ(coded.size(), clip.size())) {
    ICClose(codec);
    return;
  }
  BITMAPINFOHEADER in = coded_format;
  BITMAPINFOHEADER yuy2 = PictureHeader(kClipWidth, kClipHeight, 16, kYuy2);
  BITMAPINFOHEADER rgb24 = PictureHeader(kClipWidth, kClipHeight, 24, BI_RGB);
  WINE_CHECK_EQ(ICDecompressQuery(codec, &in, &yuy2), ICERR_OK);
  BITMAPINFOHEADER same = in;
  WINE_CHECK_EQ(ICDecompressQuery(codec, &in, &same), ICERR_BADFORMAT);  // the query as before
  WINE_CHECK_EQ(ICDecompressBegin(codec, &in, &same), ICERR_OK);
  std::vector<std::vector<std::uint8_t>> pictures;
  for (const CodedFrame& frame : coded) {
    std::vector<std::uint8_t> picture(yuy2.biSizeImage);
    in.biSizeImage = static_cast<DWORD>(frame.bytes.size());
    const DWORD flags = frame.key ? 0 : ICDECOMPRESS_NOTKEYFRAME;
    auto* data = const_cast<std::uint8_t*>(frame.bytes.data());
    if (pictures.size() == 1) {
      GuardedBuffer other(rgb24.biSizeImage);
      WINE_CHECK_EQ(static_cast<LONG>(ICDecompress(codec, flags, &in, data, &rgb24, other.data())),
                    ICERR_BADFORMAT);
      WINE_CHECK(other.Untouched());
    }
    if (!WINE_CHECK_EQ(ICDecompress(codec, flags, &in, data, &yuy2, picture.data()), ICERR_OK))
      break;
    pictures.push_back(std::move(picture));
  }
  ICDecompressEnd(codec);
  CheckSamePictures(pictures, clip);
  ICClose(codec);
  ClearProfiles();
}

}  // namespace

int main() {
  ClearProfiles();
  RunCase("driver information follows the inter-frame settings", CheckDriverInformation);
  for (int width : {1, 2, 3, 5, 722, 1366}) {
    char name[96];
    std::snprintf(name, sizeof name, "outputs of exactly the declared size, width %d", width);
    RunCase(name, [&] { CheckOutputsAtWidth(width); });
    if (width % 2 == 0) {
      std::snprintf(name, sizeof name, "RGB24 input into the told size, width %d", width);
      RunCase(name, [&] { CheckRgb24InputAtWidth(width); });
    }
  }
  RunCase("frames without a begin and without lpPrev", CheckFramesWithoutBegin);
  RunCase("decompress begun with the compressed format as output",
          CheckDecompressBeginWithTheCompressedFormat);
  ClearProfiles();
  return WineExitCode();
}
